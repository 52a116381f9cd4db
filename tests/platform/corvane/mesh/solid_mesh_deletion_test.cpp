/*
 * Tests that deleting polyhedra or vertices renumbers every remaining element and keeps all
 * derived data in step. That covers attributes on vertices, polyhedra and edges, the enabled edge
 * and facet tables, adjacencies and the vertex-to-polyhedron associations. LabelledBox stamps each
 * element with its original index before any change and snapshots the points and polyhedron vertex
 * lists, so expect_in_step can trace each survivor back to what it was. Deleting a used vertex
 * also removes the polyhedra around it. A vertex counts as isolated by its association, not by the
 * vertex lists.
 */
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <corvane/mesh/solid_mesh_builder.hpp>

#include "solid_checks.hpp"
#include "solid_fixtures.hpp"

using quarn::index_t;
using quarn::local_index_t;
using quarn::NO_ID;
using quarn::Point;
using quarn::VariableAttribute;
using namespace quarn::test;

namespace
{
    // Order-free key of an edge: (3, 1) and (1, 3) with nb_vertices 1000 both give 1 * 1000 + 3 =
    // 1003, and distinct edges get distinct keys while both endpoints stay below nb_vertices.
    index_t edge_code( const quarn::EdgeVertices& edge, index_t nb_vertices )
    {
        const auto [low, high] = std::minmax( edge[0], edge[1] );
        return low * nb_vertices + high;
    }

    // A box of tetrahedra carrying attributes on all four element kinds, so
    // that deletions can be checked against what each element was.
    struct LabelledBox
    {
        // The box of 48 tetrahedra and 27 vertices, with adjacencies, edges and facets all present
        // so that a deletion must update each of them.
        LabelledBox()
            : solid { box_of_tetrahedra( 2 ) }
        {
            compute_adjacencies( *solid );
            solid->enable_edges();
            solid->enable_facets();
            // Each attribute stores the element's original index or edge code; NO_ID is the
            // default for elements created later.
            vertex_ids
                = solid->vertex_attribute_manager()
                      .find_or_create_attribute< VariableAttribute, index_t >(
                          "id", NO_ID );
            polyhedron_ids
                = solid->polyhedron_attribute_manager()
                      .find_or_create_attribute< VariableAttribute, index_t >(
                          "id", NO_ID );
            edge_codes
                = solid->edges()
                      .edge_attribute_manager()
                      .find_or_create_attribute< VariableAttribute, index_t >(
                          "code", NO_ID );
            // points and vertices are indexed by original ids, so they keep describing the mesh as
            // it was before any deletion.
            for ( index_t v = 0; v < solid->nb_vertices(); ++v )
            {
                vertex_ids->set_value( v, v );
                points.push_back( solid->point( v ) );
            }
            for ( index_t p = 0; p < solid->nb_polyhedra(); ++p )
            {
                polyhedron_ids->set_value( p, p );
                vertices.push_back( solid->polyhedron_vertices( p ) );
            }
            for ( index_t e = 0; e < solid->edges().nb_edges(); ++e )
            {
                // 1000 exceeds the 27 vertex ids, so no two edge codes collide.
                edge_codes->set_value(
                    e, edge_code( solid->edges().edge_vertices( e ), 1000 ) );
            }
        }

        // Each remaining element still is what its attribute says it was.
        void expect_in_step() const
        {
            expect_consistent_adjacencies( *solid );
            for ( index_t v = 0; v < solid->nb_vertices(); ++v )
            {
                // A survivor's point must be the one stored under its original id.
                EXPECT_EQ( solid->point( v ), points[vertex_ids->value( v )] );
            }
            for ( index_t p = 0; p < solid->nb_polyhedra(); ++p )
            {
                const auto old = polyhedron_ids->value( p );
                // Corner k of each survivor, read back as an original id, must equal corner k of
                // the polyhedron it was, so compaction keeps the corner order inside each
                // polyhedron.
                for ( local_index_t k = 0; k < 4; ++k )
                {
                    EXPECT_EQ( vertex_ids->value(
                                   solid->polyhedron_vertex( { p, k } ) ),
                        vertices[old][k] );
                }
            }
            const auto& edges = solid->edges();
            EXPECT_EQ( edges.nb_edges(), distinct_edges( *solid ).size() );
            for ( index_t e = 0; e < edges.nb_edges(); ++e )
            {
                const auto& vertices_of_edge = edges.edge_vertices( e );
                // Recomputing the code from the endpoints' original ids must give the stored code,
                // which shows the edge attribute moved with its edge.
                EXPECT_EQ( edge_codes->value( e ),
                    edge_code( { vertex_ids->value( vertices_of_edge[0] ),
                                   vertex_ids->value( vertices_of_edge[1] ) },
                        1000 ) );
                // The vertices-to-edge lookup must have been renumbered as well.
                EXPECT_EQ( edges.edge_from_vertices( vertices_of_edge ), e );
            }
            const auto& facets = solid->facets();
            EXPECT_EQ( facets.nb_facets(), distinct_facets( *solid ).size() );
            EXPECT_EQ( facets.facet_attribute_manager().nb_elements(),
                facets.nb_facets() );
            for ( index_t f = 0; f < facets.nb_facets(); ++f )
            {
                EXPECT_EQ(
                    facets.facet_from_vertices( facets.facet_vertices( f ) ),
                    f );
            }
            // Isolated vertices are skipped; for every other vertex the around-vertex query must
            // agree with the brute-force scan.
            for ( index_t v = 0; v < solid->nb_vertices(); ++v )
            {
                if ( !solid->is_vertex_isolated( v ) )
                {
                    EXPECT_THAT( solid->polyhedra_around_vertex( v ),
                        testing::UnorderedElementsAreArray(
                            polyhedra_using( *solid, v ) ) );
                }
            }
        }

        std::unique_ptr< quarn::TetrahedralSolid< 3 > > solid;
        // Handles to the attributes created in the constructor, read after each deletion to follow
        // the renumbering.
        std::shared_ptr< VariableAttribute< index_t > > vertex_ids;
        std::shared_ptr< VariableAttribute< index_t > > polyhedron_ids;
        std::shared_ptr< VariableAttribute< index_t > > edge_codes;
        // Geometry and corner lists of the original mesh, indexed by original vertex and
        // polyhedron ids.
        std::vector< Point< 3 > > points;
        std::vector< quarn::PolyhedronVertices > vertices;
    };
} // namespace

TEST( SolidMeshDeletion, DeletingPolyhedraCompactsEverythingInStep )
{
    LabelledBox box;
    auto builder = quarn::SolidMeshBuilder< 3 >::create( *box.solid );
    // The whole first cube (polyhedra 0..5) and one tetrahedron elsewhere.
    std::vector< bool > to_delete( 48, false );
    for ( index_t p : { 0, 1, 2, 3, 4, 5, 20 } )
    {
        to_delete[p] = true;
    }
    const auto mapping = builder->delete_polyhedra( to_delete );
    ASSERT_EQ( box.solid->nb_polyhedra(), 41 );
    EXPECT_EQ( mapping[0], NO_ID );
    EXPECT_EQ( mapping[6], 0 );
    EXPECT_EQ( mapping[20], NO_ID );
    // Seven indices below 21 are gone (0 to 5 and 20), so old 21 becomes 21 - 7 = 14, while old 6
    // becomes 0.
    EXPECT_EQ( mapping[21], 14 );
    // Each surviving polyhedron's id attribute must name the old index that maps to it.
    for ( index_t p = 0; p < 48; ++p )
    {
        if ( mapping[p] != NO_ID )
        {
            EXPECT_EQ( box.polyhedron_ids->value( mapping[p] ), p );
        }
    }
    box.expect_in_step();
    // Corner (0, 0, 0) was used by the first cube only.
    EXPECT_TRUE( box.solid->is_vertex_isolated( 0 ) );
    EXPECT_FALSE( box.solid->is_vertex_isolated( 1 ) );
    // The first cube's inner facets now lie on the border.
    EXPECT_TRUE( box.solid->is_vertex_on_border( 13 ) );

    // Only vertex 0 is isolated, so 27 vertices become 26 and old vertex 1 becomes 0.
    const auto vertex_mapping = builder->delete_isolated_vertices();
    EXPECT_EQ( box.solid->nb_vertices(), 26 );
    EXPECT_EQ( vertex_mapping[0], NO_ID );
    EXPECT_EQ( vertex_mapping[1], 0 );
    box.expect_in_step();
}

TEST( SolidMeshDeletion, DeletingAUsedVertexDeletesItsPolyhedra )
{
    LabelledBox box;
    auto builder = quarn::SolidMeshBuilder< 3 >::create( *box.solid );
    std::vector< bool > to_delete( box.solid->nb_vertices(), false );
    to_delete[13] = true;
    // Deleting vertex 13, the box centre, also removes every tetrahedron using it; later vertices
    // shift down by one.
    const auto mapping = builder->delete_vertices( to_delete );
    EXPECT_EQ( mapping[13], NO_ID );
    EXPECT_EQ( mapping[14], 13 );
    // Half of the tetrahedra touch the centre: the 6 of the two cubes
    // having it as diagonal end, 2 in each other cube.
    EXPECT_EQ( box.solid->nb_polyhedra(), 24 );
    // The polyhedron attribute shrinks along with the polyhedra.
    EXPECT_EQ( box.solid->polyhedron_attribute_manager().nb_elements(), 24 );
    EXPECT_EQ( box.solid->nb_vertices(), 26 );
    box.expect_in_step();
    // Corners (0, 0, 0) and (2, 2, 2) were used only with the centre.
    builder->delete_isolated_vertices();
    EXPECT_EQ( box.solid->nb_vertices(), 24 );
    // Original ids 0 and 26 belong to the two removed corners, so no survivor may carry them.
    for ( index_t v = 0; v < box.solid->nb_vertices(); ++v )
    {
        EXPECT_NE( box.vertex_ids->value( v ), 0 );
        EXPECT_NE( box.vertex_ids->value( v ), 26 );
    }
    box.expect_in_step();
}

TEST( SolidMeshDeletion, AssociationsDecideIsolation )
{
    auto solid = two_hexahedra_and_a_tetrahedron();
    auto builder = quarn::SolidMeshBuilder< 3 >::create( *solid );
    // Before any change, vertex 1 is associated with polyhedron 0.
    EXPECT_EQ( solid->polyhedron_around_vertex( 1 ).polyhedron_id, 0 );
    // Vertex 1 is also the second cube's vertex 0.
    builder->associate_polyhedron_vertex_to_vertex( { 1, 0 }, 1 );
    EXPECT_EQ( solid->polyhedron_around_vertex( 1 ),
        ( quarn::PolyhedronVertex { 1, 0 } ) );

    // Only the second cube, polyhedron 1, is deleted; vertices are kept, so vertex numbers do not
    // change.
    std::vector< bool > to_delete { false, true, false };
    builder->delete_polyhedra( to_delete );
    // Re-associated with the remaining cube, in that cube's numbering.
    EXPECT_EQ( solid->polyhedron_around_vertex( 1 ),
        ( quarn::PolyhedronVertex { 0, 1 } ) );
    EXPECT_TRUE( solid->is_vertex_isolated( 2 ) );
    // The tetrahedron, polyhedron 2 before the deletion, is now polyhedron 1, and vertex 12's
    // association follows it.
    EXPECT_EQ( solid->polyhedron_around_vertex( 12 ),
        ( quarn::PolyhedronVertex { 1, 0 } ) );

    // Removing the association makes vertex 12 isolated even though the tetrahedron still lists
    // it.
    builder->disassociate_polyhedron_vertex_to_vertex( 12 );
    EXPECT_TRUE( solid->is_vertex_isolated( 12 ) );
    EXPECT_TRUE( solid->polyhedra_around_vertex( 12 ).empty() );
}

TEST( SolidMeshDeletion, NothingFlaggedChangesNothing )
{
    LabelledBox box;
    auto builder = quarn::SolidMeshBuilder< 3 >::create( *box.solid );
    // With no flags set, the mapping is the identity.
    const auto mapping
        = builder->delete_polyhedra( std::vector< bool >( 48, false ) );
    for ( index_t p = 0; p < 48; ++p )
    {
        EXPECT_EQ( mapping[p], p );
    }
    EXPECT_EQ( box.solid->nb_polyhedra(), 48 );
    box.expect_in_step();
}
