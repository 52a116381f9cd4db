/*
 * Checks BRepGeometricModifier, which splits an edge, a facet or a whole tetrahedron of a block at
 * a point and carries the split to every block, surface and line holding that element. Each split
 * returns a record per component kind with the new vertex, the split elements and the created
 * ones. Split tetrahedra stay in the mesh as inactive until clean() removes them, so checks in
 * between filter by is_tetrahedron_active. The helpers find elements by brute force from lattice
 * points of the box fixtures, and expected_at records the expected outcome before the split
 * without asking the modifier. The modifier is built on a BRepBuilder of the same model, then
 * split calls follow, with clean() last.
 */
#include <quarn/common/modifier_model/brep_geometric_modifier.hpp>

#include <algorithm>
#include <array>
#include <functional>
#include <numeric>
#include <ostream>
#include <string>
#include <vector>

#include <absl/container/flat_hash_map.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <corvane/model/brep.hpp>
#include <corvane/model/brep_builder.hpp>
#include <corvane/model/brep_consistency.hpp>
#include <corvane/model/brep_primitives.hpp>
#include <quarn/common/modifier_model/common_modifier_model_library.hpp>

#include "exception_message.hpp"
#include "model_checks.hpp"

namespace
{
    using namespace quarn;
    using ::testing::IsEmpty;
    using ::testing::UnorderedElementsAreArray;

    using Lattice = std::array< double, 3 >;
    using Split = BRepGeometricModifier::SplitRecord;

    // Lattice coordinates of the box fixtures as a model point.
    Point< 3 > at( const Lattice& p )
    {
        return Point< 3 > { p };
    }

    // Mean of the given points; for (1, 0, 0) and (2, 0, 0) this is the midpoint (1.5, 0, 0).
    Point< 3 > barycenter( const std::vector< Lattice >& points )
    {
        Point< 3 > sum;
        for ( const auto& p : points )
        {
            sum += at( p );
        }
        return sum / static_cast< double >( points.size() );
    }

    // The mesh vertex at a point, found by brute force.
    template < typename Mesh >
    index_t vertex_at( const Mesh& mesh, const Lattice& p )
    {
        // Coordinates are compared exactly, so only vertices lying exactly on the lattice point
        // are found; NO_ID otherwise.
        for ( index_t v = 0; v < mesh.nb_vertices(); ++v )
        {
            if ( mesh.point( v ) == at( p ) )
            {
                return v;
            }
        }
        return NO_ID;
    }

    // The tetrahedra of a block with a vertex at every point.
    std::vector< index_t > tetrahedra_at(
        const Block3D& block, const std::vector< Lattice >& points )
    {
        const auto& mesh = block.mesh();
        std::vector< index_t > result;
        // A tetrahedron is kept when every given point is one of its vertices. Two points select
        // all tetrahedra around an edge, four select at most one. Split tetrahedra are still in
        // the mesh and are listed too.
        for ( index_t t = 0; t < mesh.nb_polyhedra(); ++t )
        {
            if ( std::all_of( points.begin(), points.end(),
                     [&]( const Lattice& p ) {
                         return mesh
                             .vertex_in_polyhedron( t, vertex_at( mesh, p ) )
                             .has_value();
                     } ) )
            {
                result.push_back( t );
            }
        }
        return result;
    }

    // The polygons of a surface with a vertex at every point.
    std::vector< index_t > triangles_at(
        const Surface3D& surface, const std::vector< Lattice >& points )
    {
        const auto& mesh = surface.mesh();
        std::vector< index_t > result;
        for ( index_t p = 0; p < mesh.nb_polygons(); ++p )
        {
            if ( std::all_of( points.begin(), points.end(),
                     [&]( const Lattice& point )
                     {
                         const auto v = vertex_at( mesh, point );
                         // A point with no vertex in this surface fails at once, so a surface
                         // touching only some of the points gives nothing.
                         return v != NO_ID
                             && mesh.vertex_in_polygon( p, v ).has_value();
                     } ) )
            {
                result.push_back( p );
            }
        }
        return result;
    }

    // The segments of a line joining the two points.
    std::vector< index_t > segments_at(
        const Line3D& line, const std::vector< Lattice >& points )
    {
        const auto& mesh = line.mesh();
        std::vector< index_t > result;
        // Only an edge query can match a segment; facet and tetrahedron queries give none.
        if ( points.size() != 2 )
        {
            return result;
        }
        const auto v0 = vertex_at( mesh, points[0] );
        const auto v1 = vertex_at( mesh, points[1] );
        for ( index_t e = 0; e < mesh.nb_edges(); ++e )
        {
            const auto& ends = mesh.edge_vertices( e );
            // Segments are matched in either orientation.
            if ( v0 != NO_ID && v1 != NO_ID
                && ( ( ends[0] == v0 && ends[1] == v1 )
                    || ( ends[0] == v1 && ends[1] == v0 ) ) )
            {
                result.push_back( e );
            }
        }
        return result;
    }

    double total_volume(
        const BRep& brep, const test::ActiveTetrahedra& active )
    {
        double volume { 0 };
        for ( const auto& block : brep.blocks() )
        {
            // Sums every block's volume under the given filter of tetrahedra.
            volume += test::active_volume( block, active );
        }
        return volume;
    }

    test::ActiveTetrahedra active_in( const BRepGeometricModifier& modifier )
    {
        // Captures the modifier by reference, so the filter reads each tetrahedron's state when it
        // is called and must not outlive the modifier.
        return [&modifier]( const Block3D& block, index_t t )
        { return modifier.is_tetrahedron_active( block, t ); };
    }

    // Two rounds over the active tetrahedra of each block, the second over
    // the parts the first made, splitting in turn the edge of local vertices
    // 0 and 1, the facet of local vertices 0, 1 and 2, and the tetrahedron
    // itself: on a box these reach corners, lines, surfaces and the inside.
    // Returns the number of splits.
    index_t split_in_rounds( BRep& brep, BRepGeometricModifier& modifier )
    {
        // Two rounds: the second reaches tetrahedra made by splits of the first.
        constexpr index_t ROUNDS { 2 };
        index_t nb_splits { 0 };
        for ( const auto& block : brep.blocks() )
        {
            const auto& mesh = block.mesh();
            index_t start { 0 };
            for ( index_t round = 0; round < ROUNDS; ++round )
            {
                // end is fixed at the start of each round, so tetrahedra created during a round
                // wait for the next one, and start = end makes the second round visit only those.
                const auto end = mesh.nb_polyhedra();
                for ( auto t = start; t < end; ++t )
                {
                    // Split tetrahedra stay in the mesh until clean and must not be split again.
                    if ( !modifier.is_tetrahedron_active( block, t ) )
                    {
                        continue;
                    }
                    const auto v0 = mesh.polyhedron_vertex( { t, 0 } );
                    const auto v1 = mesh.polyhedron_vertex( { t, 1 } );
                    const auto v2 = mesh.polyhedron_vertex( { t, 2 } );
                    // The split kind cycles with t + round. For example t = 4 is a facet split in
                    // round 0 and a tetrahedron split in round 1.
                    if ( ( t + round ) % 3 == 0 )
                    {
                        const EdgeVertices edge { v0, v1 };
                        // v0 and v1 are vertices of t, so the edge is known to be in t and value()
                        // holds.
                        modifier.split_edge( block,
                            mesh.polyhedron_facet_edge_from_vertices( edge, t )
                                .value(),
                            mesh.edge_barycenter( edge ) );
                    }
                    else if ( ( t + round ) % 3 == 1 )
                    {
                        const PolyhedronFacetVertices facet { v0, v1, v2 };
                        modifier.split_facet( block,
                            mesh.polyhedron_facet_from_vertices( facet, t )
                                .value(),
                            mesh.facet_barycenter( facet ) );
                    }
                    else
                    {
                        modifier.split_tetrahedron(
                            block, t, mesh.polyhedron_barycenter( t ) );
                    }
                    ++nb_splits;
                }
                start = end;
            }
        }
        return nb_splits;
    }

    // Splits the edge, facet or tetrahedron made of the block vertices at
    // the points (2, 3 or 4 of them) at their barycentre.
    Split split_at( BRepGeometricModifier& modifier, const Block3D& block,
        const std::vector< Lattice >& points )
    {
        // Precondition: the points are vertices of a block, and some active tetrahedron holds them
        // all, since find_if's result is dereferenced unchecked.
        const auto& mesh = block.mesh();
        const auto tetrahedra = tetrahedra_at( block, points );
        std::vector< index_t > vertices;
        for ( const auto& p : points )
        {
            vertices.push_back( vertex_at( mesh, p ) );
        }
        const auto point = barycenter( points );
        // The first active tetrahedron holding the element.
        const auto tetrahedron
            = *std::find_if( tetrahedra.begin(), tetrahedra.end(),
                [&]( index_t t )
                { return modifier.is_tetrahedron_active( block, t ); } );
        // The number of points chooses the element: 2 is an edge, 3 a facet, any other count the
        // tetrahedron.
        if ( points.size() == 2 )
        {
            return modifier.split_edge( block,
                mesh.polyhedron_facet_edge_from_vertices(
                        { vertices[0], vertices[1] }, tetrahedron )
                    .value(),
                point );
        }
        if ( points.size() == 3 )
        {
            return modifier.split_facet( block,
                mesh.polyhedron_facet_from_vertices(
                        { vertices[0], vertices[1], vertices[2] }, tetrahedron )
                    .value(),
                point );
        }
        return modifier.split_tetrahedron( block, tetrahedron, point );
    }

    // Deep enough into a test fixture to give splits their expected outcome
    // without asking the modifier: the elements at the points, per
    // component, before the split.
    struct Expected
    {
        // For each component kind, the components holding the element paired with their element
        // indices, found before the split.
        std::vector< std::pair< uuid, std::vector< index_t > > > blocks;
        std::vector< std::pair< uuid, std::vector< index_t > > > surfaces;
        std::vector< std::pair< uuid, std::vector< index_t > > > lines;
    };

    // Built from the model alone before any split, so the outcome checks do not depend on the
    // modifier's own lookups.
    Expected expected_at(
        const BRep& brep, const std::vector< Lattice >& points )
    {
        Expected expected;
        for ( const auto& block : brep.blocks() )
        {
            if ( auto found = tetrahedra_at( block, points ); !found.empty() )
            {
                expected.blocks.emplace_back( block.id(), std::move( found ) );
            }
        }
        // A tetrahedron split touches no surface, so surfaces are searched only for edges and
        // facets.
        if ( points.size() < 4 )
        {
            for ( const auto& surface : brep.surfaces() )
            {
                if ( auto found = triangles_at( surface, points );
                     !found.empty() )
                {
                    expected.surfaces.emplace_back(
                        surface.id(), std::move( found ) );
                }
            }
        }
        for ( const auto& line : brep.lines() )
        {
            if ( auto found = segments_at( line, points ); !found.empty() )
            {
                expected.lines.emplace_back( line.id(), std::move( found ) );
            }
        }
        return expected;
    }

    // count indices from first, for example ( 10, 3 ) gives 10, 11, 12: the indices of elements
    // appended after 10 existing ones.
    std::vector< index_t > consecutive( index_t first, index_t count )
    {
        std::vector< index_t > result( count );
        std::iota( result.begin(), result.end(), first );
        return result;
    }

    class BRepGeometricModifierTest : public ::testing::Test
    {
    protected:
        // Runs once before the suite, ahead of any modifier construction.
        static void SetUpTestSuite()
        {
            CommonModifierModelLibrary::initialize();
        }
    };

    struct SplitCase
    {
        std::string name;
        // Builds a fresh model per test, since splits change it.
        std::function< BRep() > fixture;
        std::vector< Lattice > points;
        // What the case is about, checked against the fixture first.
        std::size_t nb_blocks;
        std::size_t nb_surfaces;
        std::size_t nb_lines;
    };

    // Lets the test framework print a case by its name.
    void PrintTo( const SplitCase& split_case, std::ostream* out )
    {
        *out << split_case.name;
    }

    class SingleSplit : public BRepGeometricModifierTest,
                        public ::testing::WithParamInterface< SplitCase >
    {
    };

    TEST_P( SingleSplit, SplitsEveryComponentOnTheElementAndCleans )
    {
        const auto& param = GetParam();
        auto brep = param.fixture();
        // The number of points is also the number of parts each split tetrahedron becomes: 2 for
        // an edge, 3 for a facet, 4 for a tetrahedron.
        const auto parts = static_cast< index_t >( param.points.size() );
        const auto expected = expected_at( brep, param.points );
        ASSERT_EQ( expected.blocks.size(), param.nb_blocks );
        ASSERT_EQ( expected.surfaces.size(), param.nb_surfaces );
        ASSERT_EQ( expected.lines.size(), param.nb_lines );
        // Counts, volume and surface normals are taken before the modifier exists, as the
        // reference for every later check.
        const auto volume = total_volume( brep, {} );
        const auto nb_unique = brep.nb_unique_vertices();
        absl::flat_hash_map< uuid, index_t > nb_elements;
        for ( const auto& block : brep.blocks() )
        {
            nb_elements[block.id()] = block.mesh().nb_polyhedra();
        }
        for ( const auto& surface : brep.surfaces() )
        {
            nb_elements[surface.id()] = surface.mesh().nb_polygons();
        }
        for ( const auto& line : brep.lines() )
        {
            nb_elements[line.id()] = line.mesh().nb_edges();
        }
        absl::flat_hash_map< uuid, Vector< 3 > > normals;
        for ( const auto& surface : brep.surfaces() )
        {
            // Polygon 0's normal stands for the whole planar face; every polygon must match it
            // after clean.
            normals[surface.id()] = surface.mesh().polygon_normal( 0 ).value();
        }

        BRepBuilder builder { brep };
        BRepGeometricModifier modifier { brep, builder };
        // The split is applied through one block only; any other block holding the element must
        // receive it through the modifier.
        const auto& first_block = brep.block( expected.blocks[0].first );
        const auto split = split_at( modifier, first_block, param.points );

        // Each component holding the element got the new vertex and split
        // exactly the elements on it.
        const auto point = barycenter( param.points );
        // The new unique vertex takes the next free index.
        EXPECT_EQ( split.unique_vertex, nb_unique );
        EXPECT_EQ( brep.nb_unique_vertices(), nb_unique + 1 );
        std::vector< ComponentMeshVertex > new_vertices;
        // For each record: its component must be expected, it must split exactly the expected
        // elements, and its created elements must follow the old element count in one consecutive
        // run of children per split element. Each new vertex is gathered to compare with the
        // model's links. An ASSERT here leaves only the lambda.
        const auto check = [&]( const auto& records, const auto& wanted,
                               const ComponentType& type, index_t children )
        {
            ASSERT_EQ( records.size(), wanted.size() ) << type.get();
            for ( const auto& record : records )
            {
                const auto found = std::find_if( wanted.begin(), wanted.end(),
                    [&]( const auto& w )
                    { return w.first == record.component; } );
                ASSERT_NE( found, wanted.end() );
                EXPECT_THAT( record.split_elements,
                    UnorderedElementsAreArray( found->second ) );
                EXPECT_EQ( record.created_elements,
                    consecutive( nb_elements.at( record.component ),
                        children
                            * static_cast< index_t >(
                                found->second.size() ) ) );
                new_vertices.emplace_back(
                    ComponentID { type, record.component }, record.vertex );
            }
        };
        // Blocks append parts tetrahedra per split one. Surfaces append parts - 1 triangles per
        // split one, so a facet split of one triangle adds 2. Lines add one segment.
        check( split.blocks, expected.blocks, Block3D::component_type_static(),
            parts );
        check( split.surfaces, expected.surfaces,
            Surface3D::component_type_static(), parts - 1 );
        check(
            split.lines, expected.lines, Line3D::component_type_static(), 1 );
        // The new unique vertex must link exactly the component vertices that the records report.
        EXPECT_THAT( brep.component_mesh_vertices( split.unique_vertex ),
            UnorderedElementsAreArray( new_vertices ) );
        EXPECT_TRUE( test::unique_vertex_point( brep, split.unique_vertex )
                         .inexact_equal( point ) );

        // Split tetrahedra stay until clean, inactive; their parts follow.
        for ( const auto& record : split.blocks )
        {
            const auto& block = brep.block( record.component );
            for ( const auto t : record.split_elements )
            {
                EXPECT_FALSE( modifier.is_tetrahedron_active( block, t ) );
            }
            for ( const auto t : record.created_elements )
            {
                EXPECT_TRUE( modifier.is_tetrahedron_active( block, t ) );
            }
            // An index one past the end is reported inactive rather than failing.
            EXPECT_FALSE( modifier.is_tetrahedron_active(
                block, block.mesh().nb_polyhedra() ) );
        }
        // With the filter, the model must already be sound while the split tetrahedra are still
        // present.
        EXPECT_THAT(
            test::model_problems( brep, active_in( modifier ) ), IsEmpty() );
        EXPECT_NEAR(
            total_volume( brep, active_in( modifier ) ), volume, 1e-9 );

        modifier.clean();
        for ( const auto& [id, tetrahedra] : expected.blocks )
        {
            const auto& block = brep.block( id );
            // Clean drops each split tetrahedron, leaving parts - 1 net new ones per split
            // tetrahedron.
            EXPECT_EQ( block.mesh().nb_polyhedra(),
                nb_elements.at( id )
                    + ( parts - 1 )
                        * static_cast< index_t >( tetrahedra.size() ) );
            for ( index_t t = 0; t < block.mesh().nb_polyhedra(); ++t )
            {
                EXPECT_TRUE( modifier.is_tetrahedron_active( block, t ) );
            }
        }
        for ( const auto& [id, triangles] : expected.surfaces )
        {
            EXPECT_EQ( brep.surface( id ).mesh().nb_polygons(),
                nb_elements.at( id )
                    + ( parts - 1 )
                        * static_cast< index_t >( triangles.size() ) );
        }
        // Planar faces keep one orientation throughout.
        for ( const auto& surface : brep.surfaces() )
        {
            for ( index_t p = 0; p < surface.mesh().nb_polygons(); ++p )
            {
                EXPECT_TRUE(
                    surface.mesh().polygon_normal( p ).value().inexact_equal(
                        normals.at( surface.id() ) ) );
            }
        }
        EXPECT_THAT( test::model_problems( brep ), IsEmpty() );
        EXPECT_THAT( check_brep_consistency( brep ), IsEmpty() );
        EXPECT_NEAR( total_volume( brep, {} ), volume, 1e-9 );
    }

    BRep box()
    {
        // Lattice 0 to 3 on each axis, which the case points below use.
        return build_box_brep( 3 );
    }
    BRep two_boxes()
    {
        return build_two_boxes_brep( 2 );
    }
    BRep box_with_well()
    {
        return build_box_with_internal_line_brep( 4 );
    }

    // Each case lists its lattice points and the counts of blocks, surfaces and lines holding
    // them. For example (1, 0, 0)-(2, 0, 0) lies on the box edge where the faces y = 0 and z = 0
    // meet: 1 block, 2 surfaces, 1 line.
    INSTANTIATE_TEST_SUITE_P( Fixtures, SingleSplit,
        ::testing::Values( SplitCase { "EdgeOnABoxLine", box,
                               { { 1, 0, 0 }, { 2, 0, 0 } }, 1, 2, 1 },
            SplitCase { "EdgeInsideASurface", box, { { 1, 1, 0 }, { 2, 1, 0 } },
                1, 1, 0 },
            SplitCase {
                "InteriorEdge", box, { { 1, 1, 1 }, { 2, 2, 2 } }, 1, 0, 0 },
            SplitCase { "FacetOnASurface", box,
                { { 1, 1, 0 }, { 2, 1, 0 }, { 2, 2, 0 } }, 1, 1, 0 },
            SplitCase { "InteriorFacet", box,
                { { 1, 1, 1 }, { 2, 1, 1 }, { 2, 2, 2 } }, 1, 0, 0 },
            SplitCase { "Tetrahedron", box,
                { { 1, 1, 1 }, { 2, 1, 1 }, { 2, 2, 1 }, { 2, 2, 2 } }, 1, 0,
                0 },
            SplitCase { "InteriorEdgeFromACorner", box,
                { { 0, 0, 0 }, { 1, 1, 1 } }, 1, 0, 0 },
            SplitCase { "EdgeInsideTheSharedSurface", two_boxes,
                { { 2, 1, 1 }, { 2, 2, 2 } }, 2, 1, 0 },
            SplitCase { "EdgeOnALineOfTheSharedSurface", two_boxes,
                { { 2, 0, 0 }, { 2, 1, 0 } }, 2, 3, 1 },
            SplitCase { "FacetOnTheSharedSurface", two_boxes,
                { { 2, 0, 0 }, { 2, 1, 0 }, { 2, 1, 1 } }, 2, 1, 0 },
            SplitCase { "EdgeOnAnInternalLine", box_with_well,
                { { 1, 1, 1 }, { 2, 2, 2 } }, 1, 0, 1 },
            SplitCase { "EdgeFromACornerOnAnInternalLine", box_with_well,
                { { 0, 0, 0 }, { 1, 1, 1 } }, 1, 0, 1 } ),
        []( const ::testing::TestParamInfo< SplitCase >& info )
        { return info.param.name; } );

    TEST_F( BRepGeometricModifierTest, SplitsInARowReachTheirOwnParts )
    {
        // nb_initial and the later counts are read through mesh, a reference that follows the
        // block as it grows.
        auto brep = build_box_brep( 2 );
        const auto& block = brep.blocks()[0];
        const auto& mesh = block.mesh();
        const auto nb_initial = mesh.nb_polyhedra();
        const auto volume = total_volume( brep, {} );
        BRepBuilder builder { brep };
        BRepGeometricModifier modifier { brep, builder };
        // Net growth after clean, and tetrahedra made inactive.
        index_t growth { 0 };
        index_t nb_split { 0 };
        const auto still_whole = [&]( const std::string& step )
        {
            EXPECT_THAT(
                test::model_problems( brep, active_in( modifier ) ), IsEmpty() )
                << step;
            EXPECT_NEAR(
                total_volume( brep, active_in( modifier ) ), volume, 1e-9 )
                << step;
        };

        // One tetrahedron becomes 4 parts: net growth 3, one split.
        const auto first = modifier.split_tetrahedron(
            block, 0, mesh.polyhedron_barycenter( 0 ) );
        growth += 3;
        nb_split += 1;
        still_whole( "tetrahedron" );
        // A reference into first's record, valid while first lives in this scope.
        const auto& parts = first.blocks.at( 0 ).created_elements;
        const auto center = first.blocks.at( 0 ).vertex;

        // Part 0 is the tetrahedron with its vertex 0 replaced: the edge from
        // the centre to its vertex 1 is held by every part but part 1.
        const auto vertex1 = mesh.polyhedron_vertex( { parts[0], 1 } );
        // The edge from the centre is held by 3 parts, each halved: 6 new tetrahedra, 3 inactive,
        // net growth 3.
        const auto second = modifier.split_edge( block,
            mesh.polyhedron_facet_edge_from_vertices(
                    { center, vertex1 }, parts[0] )
                .value(),
            mesh.edge_barycenter( { center, vertex1 } ) );
        growth += 3;
        nb_split += 3;
        EXPECT_THAT( second.blocks.at( 0 ).split_elements,
            UnorderedElementsAreArray( { parts[0], parts[2], parts[3] } ) );
        // The edge runs from the block's interior, so no surface is touched.
        EXPECT_THAT( second.surfaces, IsEmpty() );
        still_whole( "edge of the parts" );

        // Part 1 kept the first tetrahedron's facet 1, and with it the
        // neighbour across that facet, if any.
        const PolyhedronFacet kept { parts[1], 1 };
        // With no neighbour across the facet, it lies on the boundary, and one surface record is
        // expected.
        const auto across = mesh.polyhedron_adjacent( kept );
        const auto third = modifier.split_facet(
            block, kept, mesh.polyhedron_facet_barycenter( kept ) );
        std::vector< index_t > facet_sides { parts[1] };
        if ( across )
        {
            facet_sides.push_back( across.value() );
        }
        EXPECT_THAT( third.blocks.at( 0 ).split_elements,
            UnorderedElementsAreArray( facet_sides ) );
        EXPECT_EQ( third.surfaces.size(), across ? 0U : 1U );
        // Each tetrahedron on either side of the facet becomes 3 parts: net growth 2 each.
        growth += 2 * static_cast< index_t >( facet_sides.size() );
        nb_split += static_cast< index_t >( facet_sides.size() );
        still_whole( "facet of a part" );

        const auto last_part = third.blocks.at( 0 ).created_elements.back();
        static_cast< void >( modifier.split_tetrahedron(
            block, last_part, mesh.polyhedron_barycenter( last_part ) ) );
        growth += 3;
        nb_split += 1;
        still_whole( "tetrahedron of a part" );

        // A box line edge at the corner that the first tetrahedron touched.
        const std::vector< Lattice > line_edge { { 0, 0, 0 }, { 1, 0, 0 } };
        // Only active tetrahedra around the edge will split; split ones found by tetrahedra_at are
        // dropped.
        auto around = tetrahedra_at( block, line_edge );
        std::erase_if( around,
            [&]( index_t t )
            { return !modifier.is_tetrahedron_active( block, t ); } );
        const auto fifth = split_at( modifier, block, line_edge );
        EXPECT_THAT( fifth.blocks.at( 0 ).split_elements,
            UnorderedElementsAreArray( around ) );
        // A box edge at the corner lies on one line and on two faces.
        EXPECT_EQ( fifth.lines.size(), 1U );
        EXPECT_EQ( fifth.surfaces.size(), 2U );
        // Each tetrahedron around the edge becomes 2 parts: net growth 1 each.
        growth += static_cast< index_t >( around.size() );
        nb_split += static_cast< index_t >( around.size() );
        still_whole( "line edge" );

        // Until clean, every split tetrahedron keeps its place.
        EXPECT_EQ( mesh.nb_polyhedra(), nb_initial + growth + nb_split );
        modifier.clean();
        EXPECT_EQ( mesh.nb_polyhedra(), nb_initial + growth );
        EXPECT_THAT( test::model_problems( brep ), IsEmpty() );
        EXPECT_THAT( check_brep_consistency( brep ), IsEmpty() );
        EXPECT_NEAR( total_volume( brep, {} ), volume, 1e-9 );
    }

    TEST_F( BRepGeometricModifierTest, KeepsFixturesWholeThroughMixedSplits )
    {
        const std::vector< std::pair< std::string, std::function< BRep() > > >
            fixtures { { "one cube", [] { return build_box_brep( 1 ); } },
                { "box", [] { return build_box_brep( 3 ); } },
                { "two boxes", [] { return build_two_boxes_brep( 2 ); } },
                { "box with a well",
                    [] { return build_box_with_internal_line_brep( 2 ); } } };
        for ( const auto& [name, fixture] : fixtures )
        {
            // Failures inside the loop are labelled with the fixture that produced them.
            SCOPED_TRACE( name );
            auto brep = fixture();
            const auto volume = total_volume( brep, {} );
            BRepBuilder builder { brep };
            BRepGeometricModifier modifier { brep, builder };
            // Any fixture must take at least one split and stay sound under the active filter
            // before clean and without it after.
            const auto nb_splits = split_in_rounds( brep, modifier );
            EXPECT_GT( nb_splits, 0U );
            EXPECT_THAT( test::model_problems( brep, active_in( modifier ) ),
                IsEmpty() );
            modifier.clean();
            EXPECT_THAT( test::model_problems( brep ), IsEmpty() );
            EXPECT_THAT( check_brep_consistency( brep ), IsEmpty() );
            EXPECT_NEAR( total_volume( brep, {} ), volume, 1e-9 );
        }
    }

    TEST_F(
        BRepGeometricModifierTest, RefusesWhatIsNotAnActiveElementOfTheBlock )
    {
        auto brep = build_box_brep( 2 );
        auto other = build_box_brep( 1 );
        const auto& block = brep.blocks()[0];
        const auto& mesh = block.mesh();
        const auto name = block.id().string();
        BRepBuilder builder { brep };
        BRepGeometricModifier modifier { brep, builder };
        const auto point = mesh.polyhedron_barycenter( 0 );
        // After this split tetrahedron 0 is inactive; every case below must be refused without
        // changing the model.
        static_cast< void >( modifier.split_tetrahedron( block, 0, point ) );
        const auto nb_unique = brep.nb_unique_vertices();
        const auto nb_tetrahedra = mesh.nb_polyhedra();
        const auto nb_vertices = mesh.nb_vertices();

        const std::vector< std::pair< std::function< void() >, std::string > >
            cases {
                { [&] { modifier.split_tetrahedron( block, 0, point ); },
                    "[BRepGeometricModifier::split_tetrahedron] Tetrahedron 0 "
                    "of block "
                        + name + " is inactive: it was split before." },
                { [&] {
                     // Facet 2 of tetrahedron 0, which is now inactive.
                     modifier.split_facet( block, { 0, 2 }, point );
                 },
                    "[BRepGeometricModifier::split_facet] Tetrahedron 0 of "
                    "block "
                        + name + " is inactive: it was split before." },
                { [&] {
                     // Edge 1 of facet 2 of the inactive tetrahedron 0.
                     modifier.split_edge( block, { { 0, 2 }, 1 }, point );
                 },
                    "[BRepGeometricModifier::split_edge] Tetrahedron 0 of "
                    "block "
                        + name + " is inactive: it was split before." },
                { [&] {
                     // One past the last valid tetrahedron index.
                     modifier.split_tetrahedron( block, nb_tetrahedra, point );
                 },
                    "[BRepGeometricModifier::split_tetrahedron] Tetrahedron "
                        + std::to_string( nb_tetrahedra ) + " is not in block "
                        + name + ", which has "
                        + std::to_string( nb_tetrahedra ) + " tetrahedra." },
                { [&] {
                     // Facets of a tetrahedron are numbered 0 to 3.
                     modifier.split_facet( block, { 1, 4 }, point );
                 },
                    "[BRepGeometricModifier::split_facet] A tetrahedron has "
                    "no facet 4." },
                { [&] {
                     // Edges of a tetrahedron facet are numbered 0 to 2.
                     modifier.split_edge( block, { { 1, 0 }, 3 }, point );
                 },
                    "[BRepGeometricModifier::split_edge] A tetrahedron facet "
                    "has no edge 3." },
                { [&] {
                     // A block of another model, even one with a tetrahedron 0.
                     modifier.split_tetrahedron( other.blocks()[0], 0, point );
                 },
                    "[BRepGeometricModifier::split_tetrahedron] Block "
                        + other.blocks()[0].id().string()
                        + " is not in the model." },
            };
        for ( const auto& [action, message] : cases )
        {
            EXPECT_EQ( test::exception_message( action ), message );
        }
        // No refused call may have added a unique vertex, a tetrahedron or a mesh vertex.
        EXPECT_EQ( brep.nb_unique_vertices(), nb_unique );
        EXPECT_EQ( mesh.nb_polyhedra(), nb_tetrahedra );
        EXPECT_EQ( mesh.nb_vertices(), nb_vertices );
        EXPECT_THAT(
            test::model_problems( brep, active_in( modifier ) ), IsEmpty() );
    }

    TEST_F( BRepGeometricModifierTest, CleanWithoutSplitsChangesNothing )
    {
        auto brep = build_two_boxes_brep( 1 );
        std::vector< index_t > counts;
        for ( const auto& block : brep.blocks() )
        {
            counts.push_back( block.mesh().nb_polyhedra() );
        }
        BRepBuilder builder { brep };
        BRepGeometricModifier modifier { brep, builder };
        // With nothing split, clean must keep every block's tetrahedron count and leave the model
        // sound.
        modifier.clean();
        index_t b { 0 };
        for ( const auto& block : brep.blocks() )
        {
            EXPECT_EQ( block.mesh().nb_polyhedra(), counts[b++] );
        }
        EXPECT_THAT( test::model_problems( brep ), IsEmpty() );
        EXPECT_THAT( check_brep_consistency( brep ), IsEmpty() );
    }
} // namespace
