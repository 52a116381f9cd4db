/*
 * Checks the edged curve's adjacency queries, lengths and barycenters, and how its builder deletes
 * and re-attaches edges. Each test builds the same branched polyline, then edits it through a
 * builder created on that curve. The deletion test also follows an edge attribute through the
 * renumbering that deletions cause.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <corvane/mesh/edged_curve.hpp>
#include <corvane/mesh/edged_curve_builder.hpp>

using quarn::EdgeVertex;
using quarn::index_t;
using quarn::NO_ID;
using quarn::Point;

namespace
{
    // A polyline 0 - 1 - 2 along x with unit then double steps, plus a
    // branch 1 - 3 along y and an isolated vertex 4.
    std::unique_ptr< quarn::EdgedCurve< 3 > > branched_polyline()
    {
        auto curve = quarn::EdgedCurve< 3 >::create();
        auto builder = quarn::EdgedCurveBuilder< 3 >::create( *curve );
        builder->create_point( Point< 3 > { { 0, 0, 0 } } );
        builder->create_point( Point< 3 > { { 1, 0, 0 } } );
        builder->create_point( Point< 3 > { { 3, 0, 0 } } );
        builder->create_point( Point< 3 > { { 1, 4, 0 } } );
        builder->create_point( Point< 3 > { { 9, 9, 9 } } );
        builder->create_edge( 0, 1 );
        builder->create_edge( 1, 2 );
        builder->create_edge( 3, 1 );
        return curve;
    }
} // namespace

TEST( EdgedCurve, EdgesAroundVerticesInAttachmentOrder )
{
    auto curve = branched_polyline();
    EXPECT_EQ( curve->type_name(), "EdgedCurve3D" );
    EXPECT_EQ( curve->nb_edges(), 3 );
    // Each EdgeVertex is an edge plus the local position of vertex 1 in it, listed in the order
    // the edges were created.
    EXPECT_THAT( curve->edges_around_vertex( 1 ),
        testing::ElementsAre(
            EdgeVertex { 0, 1 }, EdgeVertex { 1, 0 }, EdgeVertex { 2, 1 } ) );
    EXPECT_EQ( curve->edge_vertex( EdgeVertex { 2, 0 }.opposite() ), 1 );
    EXPECT_TRUE( curve->is_vertex_isolated( 4 ) );
    // Lookup ignores vertex order: edge 2 is stored as (3, 1) and edge 1 as (1, 2). No edge joins
    // 0 and 2, so that result is empty.
    EXPECT_EQ( curve->edge_from_vertices( { 1, 3 } ), 2 );
    EXPECT_EQ( curve->edge_from_vertices( { 2, 1 } ), 1 );
    EXPECT_FALSE( curve->edge_from_vertices( { 0, 2 } ) );
    // Edge 1 runs from x = 1 to x = 3 and edge 2 from (1, 4) to (1, 0); edge 1's midpoint is (2,
    // 0, 0).
    EXPECT_DOUBLE_EQ( curve->edge_length( 1 ), 2. );
    EXPECT_DOUBLE_EQ( curve->edge_length( 2 ), 4. );
    EXPECT_EQ( curve->edge_barycenter( 1 ), ( Point< 3 > { { 2, 0, 0 } } ) );
}

TEST( EdgedCurve, DeletionsCompactEdgesVerticesAndAttributes )
{
    auto curve = branched_polyline();
    auto builder = quarn::EdgedCurveBuilder< 3 >::create( *curve );
    auto lengths
        = curve->edge_attribute_manager()
              .find_or_create_attribute< quarn::VariableAttribute, double >(
                  "length", 0. );
    for ( index_t e = 0; e < curve->nb_edges(); ++e )
    {
        lengths->set_value( e, curve->edge_length( e ) );
    }
    const auto edge_mapping
        = builder->delete_edges( std::vector< bool > { true, false, false } );
    // Maps old edge indices to new ones: the deleted edge gets NO_ID and the rest shift down.
    EXPECT_THAT( edge_mapping, testing::ElementsAre( NO_ID, 0, 1 ) );
    EXPECT_TRUE( curve->is_vertex_isolated( 0 ) );
    EXPECT_EQ( curve->edges_around_vertex( 1 ).size(), 2 );

    const auto mapping = builder->delete_isolated_vertices();
    // Vertices 0 and 4 are isolated and removed, so old vertices 1, 2 and 3 become 0, 1 and 2.
    EXPECT_THAT( mapping, testing::ElementsAre( NO_ID, 0, 1, 2, NO_ID ) );
    ASSERT_EQ( curve->nb_vertices(), 3 );
    ASSERT_EQ( curve->nb_edges(), 2 );
    for ( index_t e = 0; e < curve->nb_edges(); ++e )
    {
        EXPECT_DOUBLE_EQ( lengths->value( e ), curve->edge_length( e ) );
    }
    // Old edge 2, stored as (3, 1), is now edge 1 with its vertices renumbered to (2, 0).
    EXPECT_EQ( curve->edge_vertices( 1 ), ( quarn::EdgeVertices { 2, 0 } ) );

    // Deleting a used vertex takes its edges along.
    builder->delete_vertices( std::vector< bool > { true, false, false } );
    // New vertex 0 is old vertex 1, which both remaining edges use, so both edges go and the
    // attribute shrinks with them.
    EXPECT_EQ( curve->nb_edges(), 0 );
    EXPECT_EQ( lengths->size(), 0 );
}

TEST( EdgedCurve, MovingAnEdgeEndUpdatesBothVertices )
{
    auto curve = branched_polyline();
    auto builder = quarn::EdgedCurveBuilder< 3 >::create( *curve );
    // Local vertex 1 of edge 2 moves from vertex 1 to vertex 4, so vertex 1 loses that edge and
    // vertex 4 gains it.
    builder->set_edge_vertex( { 2, 1 }, 4 );
    EXPECT_EQ( curve->edge_vertices( 2 ), ( quarn::EdgeVertices { 3, 4 } ) );
    EXPECT_EQ( curve->edges_around_vertex( 1 ).size(), 2 );
    EXPECT_THAT( curve->edges_around_vertex( 4 ),
        testing::ElementsAre( EdgeVertex { 2, 1 } ) );
}
