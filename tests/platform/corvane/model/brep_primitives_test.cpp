/*
 * Tests the fixture builders build_box_brep, build_two_boxes_brep and
 * build_box_with_internal_line_brep against hand-computed totals: component counts, mesh sizes,
 * boundary and incidence relations, and unique vertex links. expect_counts compares the five
 * totals in one call. expect_consistent_unique_vertices checks that each unique vertex's component
 * vertices link back to it, lie within 1e-12 of one point, and that every component vertex is
 * linked.
 */
#include <corvane/model/brep_primitives.hpp>

#include <gtest/gtest.h>

#include <corvane/basic/corvane_exception.hpp>
#include <corvane/geometry/point_point_distance.hpp>

namespace quarn
{
    namespace
    {
        // Fields in the order of the brace lists below, e.g. {8, 12, 6, 1, 27}: corners, lines,
        // surfaces, blocks, unique vertices.
        struct Counts
        {
            index_t corners, lines, surfaces, blocks, unique_vertices;
        };

        void expect_counts( const BRep& brep, const Counts& expected )
        {
            EXPECT_EQ( brep.nb_corners(), expected.corners );
            EXPECT_EQ( brep.nb_lines(), expected.lines );
            EXPECT_EQ( brep.nb_surfaces(), expected.surfaces );
            EXPECT_EQ( brep.nb_blocks(), expected.blocks );
            EXPECT_EQ( brep.nb_unique_vertices(), expected.unique_vertices );
        }

        // Every component vertex is linked, and all vertices of a unique
        // vertex sit at one point.
        void expect_consistent_unique_vertices( const BRep& brep )
        {
            const auto point_of = [&brep]( const ComponentMeshVertex& cmv )
            { return brep.component_mesh_vertex_point( cmv ); };
            for ( index_t u = 0; u < brep.nb_unique_vertices(); ++u )
            {
                const auto& cmvs = brep.component_mesh_vertices( u );
                // ASSERT ends this helper on an empty list, as cmvs.front() below would have
                // nothing to read.
                ASSERT_FALSE( cmvs.empty() ) << u;
                for ( const auto& cmv : cmvs )
                {
                    EXPECT_EQ( brep.unique_vertex( cmv ), u );
                    // Each component vertex is compared with the first one of its unique vertex,
                    // so any two of them are within 2e-12.
                    EXPECT_LT( point_point_distance(
                                   point_of( cmv ), point_of( cmvs.front() ) ),
                        1e-12 );
                }
            }
            // A generic lambda, so one loop serves the four component ranges of different types.
            const auto all_linked = [&brep]( const auto& components )
            {
                for ( const auto& component : components )
                {
                    for ( index_t v = 0; v < component.mesh().nb_vertices();
                          ++v )
                    {
                        EXPECT_NE( brep.unique_vertex(
                                       { component.component_id(), v } ),
                            NO_ID );
                    }
                }
            };
            all_linked( brep.corners() );
            all_linked( brep.lines() );
            all_linked( brep.surfaces() );
            all_linked( brep.blocks() );
        }
    } // namespace

    TEST( BRepPrimitives, box_has_every_component_and_relation )
    {
        const auto brep = build_box_brep( 2 );
        // A box split into 2 x 2 x 2 cubes: 8 corners, 12 edges, 6 faces, 1 block and 3^3 = 27
        // lattice vertices.
        expect_counts( brep, { 8, 12, 6, 1, 27 } );
        expect_consistent_unique_vertices( brep );

        const auto& block = brep.blocks()[0];
        // 8 cubes with 6 tetrahedra each gives 48.
        EXPECT_EQ( block.mesh().nb_polyhedra(), 48u );
        EXPECT_EQ( brep.boundaries( block ).size(), 6u );
        for ( const auto& surface : brep.surfaces() )
        {
            // Each face has 2 x 2 squares of two triangles each, 8 triangles on 3 x 3 = 9
            // vertices.
            EXPECT_EQ( surface.mesh().nb_polygons(), 8u );
            EXPECT_EQ( surface.mesh().nb_vertices(), 9u );
            // Each face is bounded by its 4 edge lines and lies on the one block.
            EXPECT_EQ( brep.boundaries( surface ).size(), 4u );
            EXPECT_EQ( brep.incidences( surface ).size(), 1u );
        }
        for ( const auto& line : brep.lines() )
        {
            EXPECT_EQ( line.mesh().nb_edges(), 2u );
            EXPECT_EQ( brep.boundaries( line ).size(), 2u );
            // A box edge ends at 2 corners and lies on 2 faces.
            EXPECT_EQ( brep.incidences( line ).size(), 2u );
        }
        for ( const auto& corner : brep.corners() )
        {
            // A box corner ends 3 edges.
            EXPECT_EQ( brep.incidences( corner ).size(), 3u );
        }
        // The block's own vertex order is the unique vertex order.
        for ( index_t v = 0; v < block.mesh().nb_vertices(); ++v )
        {
            EXPECT_EQ( brep.unique_vertex( { block.component_id(), v } ), v );
        }
    }

    TEST( BRepPrimitives, two_boxes_share_one_surface )
    {
        const auto brep = build_two_boxes_brep( 2 );
        // Two boxes sharing a face: 8 + 4 corners, 12 + 8 lines, 6 + 5 surfaces, and 27 + 27 - 9 =
        // 45 unique vertices, as the 3 x 3 shared face is counted once.
        expect_counts( brep, { 12, 20, 11, 2, 45 } );
        expect_consistent_unique_vertices( brep );
        index_t shared = 0;
        for ( const auto& surface : brep.surfaces() )
        {
            // Only the face between the two blocks lies on two blocks.
            if ( brep.incidences( surface ).size() == 2 )
            {
                ++shared;
                for ( const auto& line : brep.boundaries( surface ) )
                {
                    // Lines around the shared face also bound the faces of
                    // both boxes beside it.
                    EXPECT_EQ( brep.incidences( line ).size(), 3u );
                }
            }
        }
        EXPECT_EQ( shared, 1u );
        // A vertex in the middle of the shared face lies in both blocks and
        // the surface.
        const auto middle = brep.unique_vertex(
            { brep.blocks()[0].component_id(), 2 + 3 * ( 1 + 3 * 1 ) } );
        // The block vertex index is 2 + 3 x (1 + 3 x 1) = 14; that vertex must appear in both
        // blocks and in the shared surface, but on no line.
        EXPECT_EQ( brep.component_mesh_vertices(
                           middle, Block3D::component_type_static() )
                       .size(),
            2u );
        EXPECT_TRUE( brep.has_component_mesh_vertices(
            middle, Surface3D::component_type_static() ) );
        EXPECT_FALSE( brep.has_component_mesh_vertices(
            middle, Line3D::component_type_static() ) );
    }

    TEST( BRepPrimitives, internal_line_runs_along_cube_diagonals )
    {
        const auto brep = build_box_with_internal_line_brep( 4 );
        // Subdivision 4 gives 5^3 = 125 lattice vertices; one corner and one line beyond the box's
        // 8 and 12 belong to the internal line.
        expect_counts( brep, { 9, 13, 6, 1, 125 } );
        expect_consistent_unique_vertices( brep );
        const auto& block = brep.blocks()[0];
        const auto internal = brep.internal_lines( block );
        ASSERT_EQ( internal.size(), 1u );
        const auto& well = internal[0];
        // Three vertices, hence two edges; the line ends at 2 corners and lies on no surface.
        EXPECT_EQ( well.mesh().nb_vertices(), 3u );
        EXPECT_EQ( brep.embedding_blocks( well ).size(), 1u );
        EXPECT_EQ( brep.internal_corners( block ).size(), 1u );
        EXPECT_EQ( brep.boundaries( well ).size(), 2u );
        EXPECT_TRUE( brep.incidences( well ).empty() );
        // Each line segment is an edge of the block mesh.
        const auto& mesh = block.mesh();
        for ( index_t e = 0; e < well.mesh().nb_edges(); ++e )
        {
            const auto ends = well.mesh().edge_vertices( e );
            const auto a
                = brep.unique_vertex( { well.component_id(), ends[0] } );
            const auto b
                = brep.unique_vertex( { well.component_id(), ends[1] } );
            bool found = false;
            // The edge counts as found when some tetrahedron around a also has b as a vertex.
            for ( const auto t : mesh.polyhedra_around_vertex( a ) )
            {
                found |= mesh.vertex_in_polyhedron( t, b ).has_value();
            }
            EXPECT_TRUE( found ) << e;
        }
        // A subdivision of 1 makes the builder throw CorvaneException; the cast discards the
        // returned model.
        EXPECT_THROW(
            static_cast< void >( build_box_with_internal_line_brep( 1 ) ),
            CorvaneException );
    }
} // namespace quarn
