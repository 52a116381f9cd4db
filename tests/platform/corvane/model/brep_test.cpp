/*
 * Tests BRep and BRepBuilder on component lookup, boundary relations and the two-way links between
 * component mesh vertices and unique vertices. They also check how those links follow vertex
 * deletion and mesh replacement, how points are set through a unique vertex, pair and tuple
 * queries on a box, and component copying. Most tests build a fresh SmallModel, so each starts
 * from the same state. In it, unique vertices 0 and 2 are each shared by a corner and a line end,
 * and unique vertex 1 lives only on the line.
 */
#include <corvane/model/brep_builder.hpp>

#include <stdexcept>

#include <gtest/gtest.h>

#include <corvane/mesh/edged_curve_builder.hpp>
#include <corvane/mesh/point_set_builder.hpp>
#include <corvane/model/brep_primitives.hpp>
#include <corvane/model/corvane_model_library.hpp>

namespace quarn
{
    namespace
    {
        // Component types used to filter component_mesh_vertices and pair queries by kind rather
        // than by a single component id.
        const auto CORNER = Corner3D::component_type_static();
        const auto LINE = Line3D::component_type_static();

        // Two corners joined by a line of three vertices.
        struct SmallModel
        {
            // Relations are added first, then the three unique vertices are created before any
            // set_unique_vertex call, since the links index into them. Line vertex v is linked to
            // unique v, corner0 to unique 0 and corner1 to unique 2.
            SmallModel()
            {
                corner0 = builder.add_corner();
                corner1 = builder.add_corner();
                line = builder.add_line();
                builder.add_corner_line_boundary_relationship( corner0, line );
                builder.add_corner_line_boundary_relationship( corner1, line );
                // Unique vertices 0, 1 and 2 must exist before the links below refer to them.
                builder.create_unique_vertices( 3 );
                auto mesh = builder.line_mesh_builder( line );
                for ( index_t v = 0; v < 3; ++v )
                {
                    // Line vertex v sits at (v, 0, 0), so the corners are placed below at x = 0
                    // and x = 2 to coincide with the line's ends.
                    mesh->create_point( Point< 3 > { { double( v ), 0, 0 } } );
                    builder.set_unique_vertex( line_vertex( v ), v );
                }
                // Two edges make a polyline 0-1-2 through the middle vertex.
                mesh->create_edge( 0, 1 );
                mesh->create_edge( 1, 2 );
                builder.corner_mesh_builder( corner0 )->create_point(
                    Point< 3 > { { 0, 0, 0 } } );
                builder.corner_mesh_builder( corner1 )->create_point(
                    Point< 3 > { { 2, 0, 0 } } );
                // Each corner mesh has a single vertex, index 0, which shares a unique vertex with
                // the matching line end: corner0 with line vertex 0, and corner1 with line vertex
                // 2.
                builder.set_unique_vertex(
                    { brep.corner( corner0 ).component_id(), 0 }, 0 );
                builder.set_unique_vertex(
                    { brep.corner( corner1 ).component_id(), 0 }, 2 );
            }

            // Builds the key for vertex v of the line's mesh, used both to query links and to
            // relink or unlink them.
            ComponentMeshVertex line_vertex( index_t v ) const
            {
                return { brep.line( line ).component_id(), v };
            }

            // brep is declared before builder because members initialize in declaration order, and
            // the builder is constructed from brep.
            BRep brep;
            BRepBuilder builder { brep };
            // Filled in by the constructor with the ids returned by the builder.
            uuid corner0, corner1, line;
        };
    } // namespace

    // A second initialize call is expected to be harmless: the test passes only if neither call
    // throws.
    TEST( BRep, library_starts_once )
    {
        CorvaneModelLibrary::initialize();
        CorvaneModelLibrary::initialize();
    }

    TEST( BRep, lookups_and_relations )
    {
        SmallModel model;
        const auto& brep = model.brep;
        EXPECT_EQ( brep.nb_corners(), 2u );
        EXPECT_EQ(
            brep.line( model.line ).component_id().type().get(), "Line" );
        EXPECT_TRUE( brep.has_component( model.corner0 ) );
        // An id that was never added is absent, so has_component is false and the line lookup
        // throws std::out_of_range rather than returning anything.
        EXPECT_FALSE( brep.has_component( uuid {} ) );
        EXPECT_THROW(
            static_cast< void >( brep.line( uuid {} ) ), std::out_of_range );
        // A corner's id is not a line's.
        EXPECT_THROW( static_cast< void >( brep.line( model.corner0 ) ),
            std::out_of_range );

        // Boundaries come back in the order the relations were added: corner0 first, then corner1.
        const auto corners = brep.boundaries( brep.line( model.line ) );
        ASSERT_EQ( corners.size(), 2u );
        EXPECT_EQ( corners[0].id(), model.corner0 );
        EXPECT_EQ( corners[1].id(), model.corner1 );
        // Adding a relation twice records it once.
        model.builder.add_corner_line_boundary_relationship(
            model.corner0, model.line );
        // The duplicate relation leaves two boundaries on the line and one incidence on corner0.
        EXPECT_EQ( brep.boundaries( brep.line( model.line ) ).size(), 2u );
        EXPECT_EQ( brep.incidences( brep.corner( model.corner0 ) ).size(), 1u );
        // With the arguments swapped the line id is passed where a corner is expected, and the
        // builder is expected to throw std::out_of_range.
        EXPECT_THROW( model.builder.add_corner_line_boundary_relationship(
                          model.line, model.corner0 ),
            std::out_of_range );
    }

    TEST( BRep, unique_vertex_links_both_ways )
    {
        SmallModel model;
        auto& brep = model.brep;
        EXPECT_EQ( brep.nb_unique_vertices(), 3u );
        // Unique 0 is held by corner0's vertex and by line vertex 0, which makes two entries.
        EXPECT_EQ( brep.component_mesh_vertices( 0 ).size(), 2u );
        EXPECT_TRUE( brep.has_component_mesh_vertices( 0, CORNER ) );
        // Unique 1 lies only on the line, so no corner holds it.
        EXPECT_FALSE( brep.has_component_mesh_vertices( 1, CORNER ) );
        // Filtering unique 2 by LINE leaves only line vertex 2. Filtering by the line's id returns
        // just the mesh vertex indices, here {2}.
        EXPECT_EQ( brep.component_mesh_vertices( 2, LINE ).size(), 1u );
        EXPECT_EQ( brep.component_mesh_vertices( 2, model.line ),
            std::vector< index_t > { 2 } );

        // Relinking a vertex moves it from one list to the other.
        model.builder.set_unique_vertex( model.line_vertex( 1 ), 2 );
        // Line vertex 1 was unique 1's only holder, so that list empties. It is appended to unique
        // 2's list, giving {2, 1} in link order.
        EXPECT_TRUE( brep.component_mesh_vertices( 1 ).empty() );
        EXPECT_EQ( brep.component_mesh_vertices( 2, model.line ),
            ( std::vector< index_t > { 2, 1 } ) );
        // Unlinking clears both directions: the vertex maps to NO_ID, and unique 2 is back to
        // corner1 plus line vertex 2.
        model.builder.unset_unique_vertex( model.line_vertex( 1 ) );
        EXPECT_EQ( brep.unique_vertex( model.line_vertex( 1 ) ), NO_ID );
        EXPECT_EQ( brep.component_mesh_vertices( 2 ).size(), 2u );
    }

    TEST( BRep, links_follow_vertex_deletion )
    {
        SmallModel model;
        auto& brep = model.brep;
        auto mesh = model.builder.line_mesh_builder( model.line );
        // Deleting line vertex 0 renumbers the survivors, so old vertex 1 becomes 0 and old vertex
        // 2 becomes 1.
        mesh->delete_vertices( { true, false, false } );
        // Called after the deletion so the links follow the renumbering: line vertex 0 now maps to
        // unique 1 and line vertex 1 to unique 2. Unique 0 keeps only corner0's vertex.
        model.builder.update_unique_vertices(
            brep.line( model.line ).component_id() );
        EXPECT_EQ( brep.unique_vertex( model.line_vertex( 0 ) ), 1u );
        EXPECT_EQ( brep.unique_vertex( model.line_vertex( 1 ) ), 2u );
        EXPECT_EQ( brep.component_mesh_vertices( 0, LINE ).size(), 0u );
        EXPECT_EQ( brep.component_mesh_vertices( 1, model.line ),
            std::vector< index_t > { 0 } );
        EXPECT_EQ( brep.component_mesh_vertices( 2, model.line ),
            std::vector< index_t > { 1 } );
    }

    TEST( BRep, replacing_a_mesh_unlinks_the_old_one )
    {
        SmallModel model;
        auto& brep = model.brep;
        auto curve = EdgedCurve< 3 >::create();
        EdgedCurveBuilder< 3 >::create( *curve )->create_point(
            Point< 3 > { { 5, 5, 5 } } );
        // The new one-point curve is moved in to replace the line mesh. Every link of the old line
        // vertices is dropped and the new vertex starts unlinked.
        model.builder.update_line_mesh( model.line, std::move( curve ) );
        EXPECT_EQ( brep.line( model.line ).mesh().nb_vertices(), 1u );
        // Unique 1 lost its only holder, and unique 0 keeps only corner0's vertex.
        EXPECT_TRUE( brep.component_mesh_vertices( 1 ).empty() );
        EXPECT_FALSE( brep.has_component_mesh_vertices( 0, LINE ) );
        EXPECT_EQ( brep.unique_vertex( model.line_vertex( 0 ) ), NO_ID );
    }

    TEST( BRep, set_point_moves_every_component_vertex )
    {
        SmallModel model;
        const Point< 3 > moved { { 0, 1, 0 } };
        // Setting unique 0's point moves every component vertex linked to it, here corner0's
        // vertex and line vertex 0. Unlinked or differently linked vertices keep their points.
        model.builder.set_point( 0, moved );
        EXPECT_EQ(
            model.brep.corner( model.corner0 ).mesh().point( 0 ), moved );
        EXPECT_EQ( model.brep.line( model.line ).mesh().point( 0 ), moved );
        EXPECT_EQ( model.brep.line( model.line ).mesh().point( 1 ),
            ( Point< 3 > { { 1, 0, 0 } } ) );
        EXPECT_EQ(
            model.brep.component_mesh_vertex_point(
                { model.brep.corner( model.corner1 ).component_id(), 0 } ),
            ( Point< 3 > { { 2, 0, 0 } } ) );
        EXPECT_EQ(
            model.brep.component_mesh_vertex_point( model.line_vertex( 0 ) ),
            moved );
    }

    TEST( BRep, vertex_pairs_and_tuples_per_component )
    {
        const auto brep = build_box_brep( 1 );
        // Unique vertices 0 and 1 are the ends of the box edge along x at
        // y = z = 0: one line and two surfaces hold both.
        const auto lines = brep.component_mesh_vertex_pairs( 0, 1, LINE );
        ASSERT_EQ( lines.size(), 1u );
        const auto& line = brep.line( lines[0].component );
        ASSERT_EQ( lines[0].vertices.size(), 1u );
        const auto [a, b] = lines[0].vertices[0];
        EXPECT_EQ( brep.unique_vertex( { line.component_id(), a } ), 0u );
        EXPECT_EQ( brep.unique_vertex( { line.component_id(), b } ), 1u );
        const std::array< index_t, 2 > edge { 0, 1 };
        // The generic form takes any number of unique vertices. With the edge's two ends it finds
        // the two surfaces that share that edge.
        EXPECT_EQ( brep.component_mesh_vertex_generic(
                           edge, Surface3D::component_type_static() )
                       .size(),
            2u );
        // Vertices 0, 1, 2, 3 make the face z = 0: one surface.
        const std::array< index_t, 4 > face { 0, 1, 2, 3 };
        // Each result pairs a component with its matching vertex tuples. Here one surface holds a
        // single tuple of four mesh vertex indices.
        const auto surfaces = brep.component_mesh_vertex_generic(
            face, Surface3D::component_type_static() );
        ASSERT_EQ( surfaces.size(), 1u );
        ASSERT_EQ( surfaces[0].second.size(), 1u );
        EXPECT_EQ( surfaces[0].second[0].size(), 4u );
        // No line is expected to hold both unique vertices 0 and 7.
        EXPECT_TRUE( brep.component_mesh_vertex_pairs( 0, 7, LINE ).empty() );
    }

    TEST( BRep, copy_components_keeps_kinds_names_and_relations )
    {
        auto source = build_two_boxes_brep( 1 );
        BRepBuilder source_builder { source };
        // The block is named before copying so the test can check that names carry over.
        source_builder.set_name( source.blocks()[1].id(), "right" );

        BRep copy;
        BRepBuilder builder { copy };
        // The mapping is keyed by component type, then by source id, and yields the copy's id for
        // each component.
        const auto mapping = builder.copy_components( source );
        EXPECT_EQ( copy.nb_corners(), source.nb_corners() );
        EXPECT_EQ( copy.nb_lines(), source.nb_lines() );
        EXPECT_EQ( copy.nb_surfaces(), source.nb_surfaces() );
        EXPECT_EQ( copy.nb_blocks(), source.nb_blocks() );
        // Only components and relations are copied, not unique vertices or mesh contents: the
        // copied block's mesh below is empty.
        EXPECT_EQ( copy.nb_unique_vertices(), 0u );
        const auto& blocks = mapping.at( Block3D::component_type_static() );
        const auto& right = copy.block( blocks.at( source.blocks()[1].id() ) );
        EXPECT_EQ( right.name(), "right" );
        EXPECT_EQ( right.mesh().nb_vertices(), 0u );
        const auto& surfaces = mapping.at( Surface3D::component_type_static() );
        // For each surface, incidences must keep their count and order, and each source block id
        // must map through the block mapping to the copy's incidence at the same index.
        for ( const auto& surface : source.surfaces() )
        {
            const auto& copied = copy.surface( surfaces.at( surface.id() ) );
            ASSERT_EQ( copy.incidences( copied ).size(),
                source.incidences( surface ).size() );
            for ( index_t i = 0; i < source.incidences( surface ).size(); ++i )
            {
                EXPECT_EQ( copy.incidences( copied )[i].id(),
                    blocks.at( source.incidences( surface )[i].id() ) );
            }
        }
    }
} // namespace quarn
