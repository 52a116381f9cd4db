/*
 * Tests check_brep_consistency, which returns one problem string per fault found and an empty list
 * for a sound model. The fixtures must pass unchanged. Each fault case then breaks a fresh box
 * model in one way through a BRepBuilder and expects a problem containing a known phrase. The
 * helpers map component vertices to unique vertices, find a surface polygon from its unique
 * vertices and delete one polygon. split_border_facet leaves a stale tetrahedron in a block, to
 * test the caller's polyhedron filter. Further tests fix the message format, the distance
 * tolerance and the cap on problems of one kind.
 */
#include <corvane/model/brep_consistency.hpp>

#include <algorithm>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <corvane/mesh/tetrahedral_solid_builder.hpp>
#include <corvane/mesh/triangulated_surface_builder.hpp>
#include <corvane/model/brep_builder.hpp>
#include <corvane/model/brep_primitives.hpp>

namespace quarn
{
    namespace
    {
        using testing::Contains;
        using testing::ElementsAre;
        using testing::HasSubstr;
        using testing::IsEmpty;

        // Used to ask component_mesh_vertex_generic for surface vertices only.
        const ComponentType SURFACE = Surface3D::component_type_static();

        // Maps each vertex of one component, in input order, to its unique vertex; the result has
        // the input's length, so two results can be compared after sorting.
        std::vector< index_t > unique_vertices( const BRep& brep,
            const ComponentID& component,
            const absl::InlinedVector< index_t, 4 >& vertices )
        {
            std::vector< index_t > result;
            for ( const auto v : vertices )
            {
                result.push_back( brep.unique_vertex( { component, v } ) );
            }
            return result;
        }

        // The unique vertex at a point of the box fixtures' lattice.
        index_t unique_vertex_at( const BRep& brep, const Point< 3 >& point )
        {
            // Only the first block's mesh is searched, by exact point equality, so the point must
            // be a lattice point exactly; NO_ID is returned when none matches.
            const auto& block = brep.blocks()[0];
            for ( index_t v = 0; v < block.mesh().nb_vertices(); ++v )
            {
                if ( block.mesh().point( v ) == point )
                {
                    return brep.unique_vertex( { block.component_id(), v } );
                }
            }
            return NO_ID;
        }

        // The polygon of the surface made of exactly these unique vertices.
        index_t polygon_on( const BRep& brep, const Surface3D& surface,
            std::vector< index_t > uniques )
        {
            // Sorting both sides makes the match ignore vertex order and orientation: a polygon on
            // uniques {5, 2, 9} matches a query {9, 5, 2}. The first match is returned, or NO_ID.
            std::sort( uniques.begin(), uniques.end() );
            const auto& mesh = surface.mesh();
            for ( index_t p = 0; p < mesh.nb_polygons(); ++p )
            {
                auto polygon = unique_vertices(
                    brep, surface.component_id(), mesh.polygon_vertices( p ) );
                std::sort( polygon.begin(), polygon.end() );
                if ( polygon == uniques )
                {
                    return p;
                }
            }
            return NO_ID;
        }

        void delete_polygon(
            BRepBuilder& builder, const Surface3D& surface, index_t polygon )
        {
            // delete_polygons takes one flag per polygon, so the vector is sized to the polygon
            // count with only the target set.
            std::vector< bool > to_delete(
                surface.mesh().nb_polygons(), false );
            to_delete[polygon] = true;
            builder.surface_mesh_builder( surface.id() )
                ->delete_polygons( to_delete );
        }

        // One row of the fault table: a label printed on failure, a function that breaks the model
        // in place, and a substring one reported problem must contain.
        struct BrokenCase
        {
            std::string name;
            std::function< void( BRep&, BRepBuilder& ) > break_model;
            std::string expected;
        };

        // What a split of a block's border facet does before the split
        // tetrahedron is cleaned away: the facet's triangle in its surface
        // and the tetrahedron become three each, sharing a new vertex at the
        // facet's centre, and the old tetrahedron stays in the mesh.
        // Returns the old tetrahedron.
        index_t split_border_facet( BRep& brep, BRepBuilder& builder )
        {
            const auto& block = brep.blocks()[0];
            const auto& solid = block.mesh();
            const PolyhedronFacet facet { 0, 0 };
            // The split relies on facet 0 of tetrahedron 0 being on the border; this checks it
            // first.
            EXPECT_TRUE( solid.is_polyhedron_facet_on_border( facet ) );
            const auto facet_vertices
                = solid.polyhedron_facet_vertices( facet );
            const auto uniques
                = unique_vertices( brep, block.component_id(), facet_vertices );
            // component_mesh_vertex_generic looks up components holding all three uniques; exactly
            // one surface is expected. The first vertex list of that match gives the facet's
            // triangle in the surface's own indexing.
            const auto on_surfaces
                = brep.component_mesh_vertex_generic( uniques, SURFACE );
            EXPECT_EQ( on_surfaces.size(), 1u );
            const auto& surface = brep.surface( on_surfaces.front().first );
            const auto& surface_vertices = on_surfaces.front().second.front();

            const auto centre = solid.polyhedron_facet_barycenter( facet );
            // One new unique vertex links the block's and the surface's new centre points, so the
            // new tetrahedra and triangles share a vertex.
            const auto unique = builder.create_unique_vertex();
            auto block_builder = builder.block_mesh_builder( block.id() );
            // A dynamic_cast to a reference throws std::bad_cast if the block's mesh builder is
            // not a tetrahedral one, so the split needs a tetrahedral block.
            auto& tetrahedra = dynamic_cast< TetrahedralSolidBuilder< 3 >& >(
                *block_builder );
            const auto block_vertex = block_builder->create_point( centre );
            builder.set_unique_vertex(
                { block.component_id(), block_vertex }, unique );
            const auto old = solid.polyhedron_vertices( facet.polyhedron_id );
            // Three new tetrahedra, each with one facet vertex replaced by the centre; the old
            // tetrahedron is not deleted, so it overlaps them.
            for ( const auto facet_vertex : facet_vertices )
            {
                // Moving one facet vertex to the facet's centre keeps the
                // orientation.
                std::array< index_t, 4 > tetrahedron {};
                // old holds the four vertices of the tetrahedron; copying them into a fixed array
                // lets one entry be replaced in place.
                std::copy( old.begin(), old.end(), tetrahedron.begin() );
                *std::find(
                    tetrahedron.begin(), tetrahedron.end(), facet_vertex )
                    = block_vertex;
                tetrahedra.create_tetrahedron( tetrahedron );
            }

            // This must run before the new triangles exist, while the facet's triangle is the only
            // polygon on these three uniques.
            const auto polygon = polygon_on( brep, surface, uniques );
            delete_polygon( builder, surface, polygon );
            auto surface_builder = builder.surface_mesh_builder( surface.id() );
            auto& triangles = dynamic_cast< TriangulatedSurfaceBuilder< 3 >& >(
                *surface_builder );
            const auto surface_vertex = surface_builder->create_point( centre );
            builder.set_unique_vertex(
                { surface.component_id(), surface_vertex }, unique );
            // Triangle k puts the centre in slot k and keeps the other two surface vertices in
            // their slots, e.g. k = 0 gives (centre, s1, s2), which keeps the removed triangle's
            // orientation.
            for ( local_index_t k = 0; k < 3; ++k )
            {
                std::array< index_t, 3 > triangle {};
                for ( local_index_t j = 0; j < 3; ++j )
                {
                    triangle[j] = j == k ? surface_vertex : surface_vertices[j];
                }
                triangles.create_triangle( triangle );
            }
            // This is tetrahedron 0, the one left in the mesh, which the caller filters out.
            return facet.polyhedron_id;
        }
    } // namespace

    TEST( BRepConsistency, FixturesAreConsistent )
    {
        // Box sizes 1 and 3 cover the smallest subdivision and a larger one.
        EXPECT_THAT( check_brep_consistency( build_box_brep( 1 ) ), IsEmpty() );
        EXPECT_THAT( check_brep_consistency( build_box_brep( 3 ) ), IsEmpty() );
        EXPECT_THAT(
            check_brep_consistency( build_two_boxes_brep( 2 ) ), IsEmpty() );
        EXPECT_THAT(
            check_brep_consistency( build_box_with_internal_line_brep( 4 ) ),
            IsEmpty() );
    }

    TEST( BRepConsistency, EachKindOfFaultIsReported )
    {
        // Every case is applied to its own freshly built box, so faults never add up across cases.
        const std::vector< BrokenCase > cases {
            { "moved surface vertex",
                []( BRep& brep, BRepBuilder& builder )
                {
                    // Vertex 3 of surface 2 moves 0.5 away from the point its unique vertex shares
                    // with the other components; the message reports that distance.
                    const auto& surface = brep.surfaces()[2];
                    builder.surface_mesh_builder( surface.id() )
                        ->set_point( 3,
                            surface.mesh().point( 3 )
                                + Point< 3 > { { 0, 0.5, 0 } } );
                },
                "is 0.5 away from" },
            { "moved line vertex",
                []( BRep& brep, BRepBuilder& builder )
                {
                    // 1e-3 is far above the roughly 3.5e-8 tolerance worked out in
                    // MovesWithinTheToleranceAreAccepted.
                    const auto& line = brep.lines()[4];
                    builder.line_mesh_builder( line.id() )
                        ->set_point( 1,
                            line.mesh().point( 1 )
                                + Point< 3 > { { 1e-3, 0, 0 } } );
                },
                "is 0.001 away from" },
            { "unlinked block vertex",
                []( BRep& brep, BRepBuilder& builder ) {
                    // Block vertex 4 keeps its point but loses its link, so the check finds a
                    // vertex with no unique vertex.
                    builder.unset_unique_vertex(
                        { brep.blocks()[0].component_id(), 4 } );
                },
                "vertex 4 is linked to no unique vertex" },
            { "inverted tetrahedra",
                []( BRep& brep, BRepBuilder& builder )
                {
                    // build_box_brep( 2 ) is 2 across, so (1, 1, 1) is the centre lattice point;
                    // moving it to z = 3 puts it beyond the top face z = 2, and tetrahedra around
                    // it turn over.
                    builder.set_point(
                        unique_vertex_at( brep, Point< 3 > { { 1, 1, 1 } } ),
                        Point< 3 > { { 1, 1, 3 } } );
                },
                "is inverted (volume -" },
            { "flat tetrahedra",
                []( BRep& brep, BRepBuilder& builder )
                {
                    // Moving the centre onto the top face's plane z = 2 gives zero volume to the
                    // tetrahedra whose other three vertices lie on that face.
                    builder.set_point(
                        unique_vertex_at( brep, Point< 3 > { { 1, 1, 1 } } ),
                        Point< 3 > { { 1, 1, 2 } } );
                },
                "is flat (volume 0)" },
            { "missing surface triangle",
                []( BRep& brep, BRepBuilder& builder )
                { delete_polygon( builder, brep.surfaces()[1], 5 ); },
                "is on the border of the mesh but is no polygon of the "
                "block's boundary or internal surfaces" },
            { "line edge missing from its surface",
                []( BRep& brep, BRepBuilder& builder )
                {
                    const auto& line = brep.lines()[0];
                    // The first surface incident to the line; deleting its triangle along the
                    // line's first edge leaves that edge on no polygon edge of the surface.
                    const auto& surface = brep.incidences( line )[0];
                    // The triangle of the surface along the line's first
                    // edge: the only one with both ends.
                    const auto edge = line.mesh().edge_vertices( 0 );
                    const auto u0 = brep.unique_vertex(
                        { line.component_id(), edge[0] } );
                    const auto u1 = brep.unique_vertex(
                        { line.component_id(), edge[1] } );
                    for ( index_t p = 0; p < surface.mesh().nb_polygons(); ++p )
                    {
                        const auto uniques
                            = unique_vertices( brep, surface.component_id(),
                                surface.mesh().polygon_vertices( p ) );
                        // std::count is used as a truth value: nonzero when the unique vertex is
                        // among the polygon's.
                        if ( std::count( uniques.begin(), uniques.end(), u0 )
                            && std::count(
                                uniques.begin(), uniques.end(), u1 ) )
                        {
                            delete_polygon( builder, surface, p );
                            return;
                        }
                    }
                },
                "is no polygon edge of Surface" },
            { "unique vertex lists not updated after a deletion",
                []( BRep& brep, BRepBuilder& builder )
                {
                    // Deleting surface vertex 0 through the mesh builder alone leaves the BRep's
                    // unique vertex lists naming a vertex the mesh no longer has.
                    const auto& surface = brep.surfaces()[0];
                    std::vector< bool > to_delete(
                        surface.mesh().nb_vertices(), false );
                    to_delete[0] = true;
                    builder.surface_mesh_builder( surface.id() )
                        ->delete_vertices( to_delete );
                },
                "which its mesh does not have" },
        };
        for ( const auto& c : cases )
        {
            auto brep = build_box_brep( 2 );
            BRepBuilder builder { brep };
            c.break_model( brep, builder );
            const auto problems = check_brep_consistency( brep );
            // Contains(HasSubstr) needs just one matching problem; other problems the same break
            // causes are allowed.
            EXPECT_THAT( problems, Contains( HasSubstr( c.expected ) ) )
                << c.name;
        }
    }

    TEST( BRepConsistency, ProblemsNameTheComponentAndTheElement )
    {
        auto brep = build_box_brep( 1 );
        BRepBuilder builder { brep };
        const auto& block = brep.blocks()[0];
        builder.set_name( block.id(), "rock" );
        // Vertex 6 is unlinked in the one-cube box, the only fault in it, so ElementsAre requires
        // exactly one problem with the full text: type, index, quoted name, id in parentheses and
        // the element.
        builder.unset_unique_vertex( { block.component_id(), 6 } );
        EXPECT_THAT( check_brep_consistency( brep ),
            ElementsAre( "Block 0 \"rock\" (" + block.id().string()
                + ") vertex 6 is linked to no unique vertex" ) );
    }

    TEST( BRepConsistency, MovesWithinTheToleranceAreAccepted )
    {
        auto brep = build_box_brep( 2 );
        BRepBuilder builder { brep };
        const auto& surface = brep.surfaces()[2];
        const auto original = surface.mesh().point( 3 );
        // The model is 2 sqrt( 3 ) across: 1e-8 of it is about 3.5e-8.
        builder.surface_mesh_builder( surface.id() )
            ->set_point( 3, original + Point< 3 > { { 0, 3e-8, 0 } } );
        EXPECT_THAT( check_brep_consistency( brep ), IsEmpty() );
        // 3e-8 stays under the roughly 3.5e-8 limit and passes; 4e-8 exceeds it and is reported,
        // printed as 4e-08.
        builder.surface_mesh_builder( surface.id() )
            ->set_point( 3, original + Point< 3 > { { 0, 4e-8, 0 } } );
        EXPECT_THAT( check_brep_consistency( brep ),
            ElementsAre( HasSubstr( "is 4e-08 away from" ) ) );
    }

    TEST( BRepConsistency, ManyProblemsOfOneKindAreCounted )
    {
        auto brep = build_box_brep( 2 );
        BRepBuilder builder { brep };
        const auto& block = brep.blocks()[0];
        // Unlinks all 27 vertices of the 3 x 3 x 3 lattice of build_box_brep( 2 ).
        for ( index_t v = 0; v < 27; ++v )
        {
            builder.unset_unique_vertex( { block.component_id(), v } );
        }
        const auto problems = check_brep_consistency( brep );
        // 21 entries: 20 problems listed, then one summary line for the remaining 7 (20 + 7 = 27).
        ASSERT_EQ( problems.size(), 21u );
        EXPECT_EQ( problems.back(), "... and 7 more unlinked vertices" );
    }

    TEST( BRepConsistency, PolyhedraLeftOutByTheCallerAreIgnored )
    {
        auto brep = build_box_brep( 1 );
        BRepBuilder builder { brep };
        // Without a filter the stale tetrahedron keeps facet 0 on the border, whose surface
        // triangle the split replaced.
        const auto split = split_border_facet( brep, builder );
        // Still in the mesh, the split tetrahedron keeps the old facet on
        // the border, where the surface has no triangle any more.
        EXPECT_THAT( check_brep_consistency( brep ),
            ElementsAre( HasSubstr( "facet 0 of tetrahedron 0" ) ) );
        // The predicate gets the block and a tetrahedron index and keeps every tetrahedron except
        // the stale one; the three new tetrahedra and triangles then pass.
        EXPECT_THAT( check_brep_consistency( brep,
                         [split]( const Block3D&, index_t tetrahedron )
                         { return tetrahedron != split; } ),
            IsEmpty() );
    }
} // namespace quarn
