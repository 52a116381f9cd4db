#include <functional>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <corvane/mesh/solid_mesh_merger.hpp>

#include "solid_checks.hpp"
#include "solid_fixtures.hpp"

using quarn::Frame;
using quarn::index_t;
using quarn::Point;
using quarn::SolidMesh;
using quarn::Vector;

namespace
{
    // A hexahedron with 8 vertices of its own, shifted by `offset` and with
    // every vertex moved by `jitter` along x.
    std::unique_ptr< quarn::HybridSolid< 3 > > loose_cube(
        double offset, double jitter )
    {
        auto solid = quarn::HybridSolid< 3 >::create();
        auto builder = quarn::HybridSolidBuilder< 3 >::create( *solid );
        const std::array< std::array< double, 3 >, 8 > corners { { { 0, 0, 0 },
            { 1, 0, 0 }, { 1, 1, 0 }, { 0, 1, 0 }, { 0, 0, 1 }, { 1, 0, 1 },
            { 1, 1, 1 }, { 0, 1, 1 } } };
        std::array< index_t, 8 > vertices {};
        for ( index_t v = 0; v < 8; ++v )
        {
            vertices[v] = builder->create_point(
                Point< 3 > { { corners[v][0] + offset + jitter, corners[v][1],
                    corners[v][2] } } );
        }
        builder->create_hexahedron( vertices );
        return solid;
    }
} // namespace

TEST( SolidMeshMerger, FusesSharedCornersOfSeveralSolids )
{
    // Two cubes side by side and a tetrahedral box that overlaps neither.
    auto left = loose_cube( 0, 0 );
    auto right = loose_cube( 1, 1e-9 );
    auto box = quarn::test::box_of_tetrahedra( 1 );
    const std::vector< std::reference_wrapper< const SolidMesh< 3 > > > meshes {
        *left, *right, *box
    };
    quarn::SolidMeshMerger< 3 > merger { meshes };
    auto merged = merger.merge( 1e-6 );
    // 12 cube corners; the box's corners lie on the left cube's.
    EXPECT_EQ( merged->nb_vertices(), 12 );
    ASSERT_EQ( merged->nb_polyhedra(), 2 + 6 );
    EXPECT_EQ(
        merged->polyhedron_type( 0 ), quarn::PolyhedronType::hexahedron );
    EXPECT_EQ(
        merged->polyhedron_type( 7 ), quarn::PolyhedronType::tetrahedron );
    using Element = quarn::SolidMeshMerger< 3 >::MeshElement;
    EXPECT_THAT( merger.polyhedron_origins( 1 ),
        testing::ElementsAre( Element { 1, 0 } ) );
    EXPECT_THAT( merger.polyhedron_origins( 5 ),
        testing::ElementsAre( Element { 2, 3 } ) );
    // Corner (1, 0, 0) is vertex 1 of the left cube, vertex 0 of the right
    // one and vertex 1 of the box.
    const auto shared = merger.vertex_in_merged( 0, 1 );
    EXPECT_EQ( merger.vertex_in_merged( 1, 0 ), shared );
    EXPECT_EQ( merger.vertex_in_merged( 2, 1 ), shared );
    EXPECT_THAT( merger.vertex_origins( shared ),
        testing::UnorderedElementsAre(
            Element { 0, 1 }, Element { 1, 0 }, Element { 2, 1 } ) );
    for ( index_t p = 0; p < merged->nb_polyhedra(); ++p )
    {
        EXPECT_GT( merged->polyhedron_volume( p ), 0 );
    }
    quarn::SolidMeshBuilder< 3 >::create( *merged )
        ->compute_polyhedron_adjacencies();
    EXPECT_EQ( merged->polyhedron_adjacent( { 0, 3 } ), 1 );
    quarn::test::expect_consistent_adjacencies( *merged );
}

TEST( SolidMeshMerger, FrameToleranceIsAnisotropic )
{
    // The right cube is 0.05 too far along x: fused under a frame whose x
    // axis allows 0.1, kept apart when only y allows it.
    auto left = loose_cube( 0, 0 );
    auto right = loose_cube( 1, 0.05 );
    const std::vector< std::reference_wrapper< const SolidMesh< 3 > > > meshes {
        *left, *right
    };
    quarn::SolidMeshMerger< 3 > merger { meshes };
    const Frame< 3 > along_x { { Vector< 3 > { { 0.1, 0, 0 } },
        Vector< 3 > { { 0, 0.01, 0 } }, Vector< 3 > { { 0, 0, 0.01 } } } };
    EXPECT_EQ( merger.merge( along_x )->nb_vertices(), 12 );
    const Frame< 3 > along_y { { Vector< 3 > { { 0.01, 0, 0 } },
        Vector< 3 > { { 0, 0.1, 0 } }, Vector< 3 > { { 0, 0, 0.01 } } } };
    EXPECT_EQ( merger.merge( along_y )->nb_vertices(), 16 );
    EXPECT_EQ( merger.merge( 0.04 )->nb_vertices(), 16 );
}

TEST( SolidMeshMerger, MergingNothingGivesAnEmptySolid )
{
    auto empty = quarn::HybridSolid< 3 >::create();
    const std::vector< std::reference_wrapper< const SolidMesh< 3 > > > meshes {
        *empty
    };
    quarn::SolidMeshMerger< 3 > merger { meshes };
    const auto merged = merger.merge( 1e-6 );
    EXPECT_EQ( merged->nb_vertices(), 0 );
    EXPECT_EQ( merged->nb_polyhedra(), 0 );
}
