/*
 * Checks that constructing a FrameField conditions a BRep's block meshes in place, so that no
 * tetrahedron keeps two corner vertices, three line vertices or four surface vertices. One
 * parameterised suite starts from a single unit tetrahedron with chosen vertex roles and checks
 * exact vertex and tetrahedron counts and the barycenters where new vertices must appear. A second
 * runs whole model fixtures and checks consistency and per-block volume. Both derive from one
 * fixture that initialises the library before the suite runs, and both compare the FrameField's
 * merged solid with the conditioned blocks.
 */
#include <quarn/numerics/frame_field/frame_field.hpp>

#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <corvane/geometry/point_point_distance.hpp>
#include <corvane/model/brep_consistency.hpp>
#include <corvane/model/brep_primitives.hpp>
#include <quarn/numerics/frame_field/numerics_frame_field_library.hpp>

#include "hand_built_brep.hpp"

namespace
{
    using namespace quarn;
    using test::corner;
    using test::inner;
    using test::on_line;
    using test::on_surface;

    // Roles combine as bit flags; this one marks a vertex that is both a corner and on a line.
    constexpr std::uint8_t corner_on_line = corner | on_line;

    class BlockMeshConditioning : public ::testing::Test
    {
    protected:
        // gtest runs this once per suite before its first test, and both parameterised suites
        // inherit it.
        static void SetUpTestSuite()
        {
            NumericsFrameFieldLibrary::initialize();
        }
    };

    Point< 3 > barycenter( const std::vector< Point< 3 > >& points,
        const std::vector< index_t >& vertices )
    {
        Point< 3 > sum;
        for ( const auto vertex : vertices )
        {
            sum += points[vertex];
        }
        // Callers always pass non-empty lists; the mean locates the midpoint of a split edge, face
        // or whole tetrahedron.
        return sum / static_cast< double >( vertices.size() );
    }

    bool has_vertex_at( const SolidMesh< 3 >& mesh, const Point< 3 >& point )
    {
        for ( index_t vertex = 0; vertex < mesh.nb_vertices(); vertex++ )
        {
            // A tight 1e-12 tolerance: new vertices must sit at the barycenter itself, not near
            // it.
            if ( point_point_distance( mesh.point( vertex ), point ) < 1e-12 )
            {
                return true;
            }
        }
        return false;
    }

    double total_volume( const SolidMesh< 3 >& mesh )
    {
        double volume { 0 };
        for ( index_t tetrahedron = 0; tetrahedron < mesh.nb_polyhedra();
              tetrahedron++ )
        {
            // Splits must conserve volume: the unit tetrahedron must still total 1/6, and each
            // fixture block n³.
            volume += mesh.polyhedron_volume( tetrahedron );
        }
        return volume;
    }

    // No tetrahedron left with two corners, three line vertices or four
    // surface vertices.
    void expect_conditioned( const BRep& brep )
    {
        const ComponentType corner_type { "Corner" };
        const ComponentType line_type { "Line" };
        const ComponentType surface_type { "Surface" };
        for ( const auto& block : brep.blocks() )
        {
            const auto& mesh = block.mesh();
            for ( index_t tetrahedron = 0; tetrahedron < mesh.nb_polyhedra();
                  tetrahedron++ )
            {
                index_t nb_corners { 0 };
                index_t nb_lines { 0 };
                index_t nb_surfaces { 0 };
                for ( local_index_t v = 0; v < 4; v++ )
                {
                    // Each local vertex is mapped to its model-wide unique vertex, and each bool
                    // adds 0 or 1, so one vertex can raise more than one counter, such as a corner
                    // that also lies on a line.
                    const auto unique_vertex
                        = brep.unique_vertex( { block.component_id(),
                            mesh.polyhedron_vertex( { tetrahedron, v } ) } );
                    nb_corners += brep.has_component_mesh_vertices(
                        unique_vertex, corner_type );
                    nb_lines += brep.has_component_mesh_vertices(
                        unique_vertex, line_type );
                    nb_surfaces += brep.has_component_mesh_vertices(
                        unique_vertex, surface_type );
                }
                // One corner, two line vertices and three surface vertices per tetrahedron are
                // still allowed.
                EXPECT_LT( nb_corners, 2 ) << "tetrahedron " << tetrahedron;
                EXPECT_LT( nb_lines, 3 ) << "tetrahedron " << tetrahedron;
                EXPECT_LT( nb_surfaces, 4 ) << "tetrahedron " << tetrahedron;
            }
        }
    }

    struct VisitOrderCase
    {
        std::string name;
        // Role flags of the four tetrahedron vertices, by local index.
        std::vector< std::uint8_t > roles;
        // Expected counts after conditioning.
        index_t nb_vertices;
        index_t nb_tetrahedra;
        // Each new point is the barycenter of these original vertices.
        std::vector< std::vector< index_t > > new_points;
    };

    // Lets gtest print a case by name in failure output instead of as raw bytes.
    void PrintTo( const VisitOrderCase& visit_order_case, std::ostream* os )
    {
        *os << visit_order_case.name;
    }

    class BlockMeshVisitOrder
        : public BlockMeshConditioning,
          public ::testing::WithParamInterface< VisitOrderCase >
    {
    };

    // Worked case line_line_corner_corner: v2 is the third line vertex before v3 becomes the
    // second corner, so face (0,1,2) splits first (1→3 tetrahedra, 5 vertices). Edge (2,3) then
    // splits in the two tetrahedra sharing it (3→5, 6 vertices) and face (0,1,3) in the last one
    // (5→7, 7 vertices), as expected.
    TEST_P( BlockMeshVisitOrder, SplitsWhatTheFirstThresholdReachedNames )
    {
        const auto& param = GetParam();
        const auto points = test::unit_tetrahedron_points();
        auto brep = test::build_single_block_brep(
            points, { { 0, 1, 2, 3 } }, param.roles );
        // Constructing the frame field is what conditions brep's block mesh, so every check below
        // reads the mesh after this line.
        const FrameField frame_field { brep };

        const auto& mesh = brep.blocks()[0].mesh();
        EXPECT_EQ( mesh.nb_vertices(), param.nb_vertices );
        EXPECT_EQ( mesh.nb_polyhedra(), param.nb_tetrahedra );
        for ( const auto& vertices : param.new_points )
        {
            const auto point = barycenter( points, vertices );
            EXPECT_TRUE( has_vertex_at( mesh, point ) )
                << "no vertex at " << point.string();
        }
        EXPECT_NEAR( total_volume( mesh ), 1. / 6., 1e-12 );
        expect_conditioned( brep );
        // The merged solid must hold exactly the conditioned tetrahedra and one vertex per unique
        // BRep vertex.
        EXPECT_EQ( frame_field.solid().nb_polyhedra(), param.nb_tetrahedra );
        EXPECT_EQ(
            frame_field.solid().nb_vertices(), brep.nb_unique_vertices() );
    }

    // Corners on lines: a second corner splits its edge before the third line
    // vertex counts; otherwise the first threshold in local order wins, and
    // the tetrahedra a split creates are examined in a later pass.
    INSTANTIATE_TEST_SUITE_P( Cases, BlockMeshVisitOrder,
        ::testing::Values(
            VisitOrderCase { "nothing_to_split",
                { corner, on_line, on_line, on_surface }, 4, 1, {} },
            VisitOrderCase { "corner_corner_edge_first_two",
                { corner, corner, inner, inner }, 5, 2, { { 0, 1 } } },
            VisitOrderCase { "corner_corner_edge_apart",
                { inner, corner, inner, corner }, 5, 2, { { 1, 3 } } },
            VisitOrderCase { "corners_on_lines_last_two",
                { inner, inner, corner_on_line, corner_on_line }, 5, 2,
                { { 2, 3 } } },
            VisitOrderCase { "three_line_vertices_first_three",
                { on_line, on_line, on_line, inner }, 5, 3, { { 0, 1, 2 } } },
            VisitOrderCase { "three_line_vertices_last_three",
                { inner, on_line, on_line, on_line }, 5, 3, { { 1, 2, 3 } } },
            VisitOrderCase { "four_surface_vertices",
                { on_surface, on_surface, on_surface, on_surface }, 5, 4,
                { { 0, 1, 2, 3 } } },
            VisitOrderCase { "four_surface_vertices_one_on_a_line",
                { on_surface, on_surface, on_surface, on_surface | on_line }, 5,
                4, { { 0, 1, 2, 3 } } },
            VisitOrderCase { "corner_line_corner_line",
                { corner_on_line, on_line, corner_on_line, on_line }, 7, 6,
                { { 0, 2 }, { 0, 1, 3 }, { 1, 2, 3 } } },
            VisitOrderCase { "line_line_corner_corner",
                { on_line, on_line, corner_on_line, corner_on_line }, 7, 7,
                { { 0, 1, 2 }, { 2, 3 }, { 0, 1, 3 } } } ),
        []( const ::testing::TestParamInfo< VisitOrderCase >& info )
        { return info.param.name; } );

    struct FixtureCase
    {
        std::string name;
        // Builder taking n; the volume check expects each block it makes to have volume n³.
        BRep ( *build )( index_t );
        index_t n;
    };

    void PrintTo( const FixtureCase& fixture_case, std::ostream* os )
    {
        *os << fixture_case.name;
    }

    class ModelConditioning
        : public BlockMeshConditioning,
          public ::testing::WithParamInterface< FixtureCase >
    {
    };

    // Splits keep every block's volume and the model consistent, and the
    // merged solid takes the conditioned blocks.
    TEST_P( ModelConditioning, LeavesNoBadTetrahedronAndAConsistentModel )
    {
        auto brep = GetParam().build( GetParam().n );
        // Counted before conditioning so the test can require that at least one split happened for
        // every fixture.
        index_t nb_tetrahedra_before { 0 };
        for ( const auto& block : brep.blocks() )
        {
            nb_tetrahedra_before += block.mesh().nb_polyhedra();
        }
        const FrameField frame_field { brep };

        expect_conditioned( brep );
        // check_brep_consistency reports problems as messages; an empty list means the split
        // blocks still agree with the model's other components.
        EXPECT_EQ(
            check_brep_consistency( brep ), std::vector< std::string > {} );
        const auto n = static_cast< double >( GetParam().n );
        index_t nb_tetrahedra { 0 };
        for ( const auto& block : brep.blocks() )
        {
            EXPECT_NEAR( total_volume( block.mesh() ), n * n * n, 1e-9 );
            nb_tetrahedra += block.mesh().nb_polyhedra();
        }
        EXPECT_GT( nb_tetrahedra, nb_tetrahedra_before );
        EXPECT_EQ( frame_field.solid().nb_polyhedra(), nb_tetrahedra );
    }

    INSTANTIATE_TEST_SUITE_P( Fixtures, ModelConditioning,
        ::testing::Values( FixtureCase { "box", &build_box_brep, 2 },
            FixtureCase { "two_boxes", &build_two_boxes_brep, 1 },
            FixtureCase { "two_larger_boxes", &build_two_boxes_brep, 3 },
            FixtureCase { "box_with_internal_line",
                &build_box_with_internal_line_brep, 4 } ),
        []( const ::testing::TestParamInfo< FixtureCase >& info )
        { return info.param.name; } );
} // namespace
