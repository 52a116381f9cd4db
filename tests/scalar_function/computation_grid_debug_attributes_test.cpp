/*
 * Checks the debug attributes written by compute_debug_attributes: an active flag per cell and,
 * per grid vertex, its value node index and its computation node index. The attributes are looked
 * up by name after the call and compared with the grid's numbering on a fresh grid, after an
 * inactivation, and in 3D. On a second call, vertices that are no longer nodes keep the index
 * written by the earlier call, while current nodes get their present index.
 */
#include <quarn/numerics/scalar_function/computation_grid_conversion.hpp>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <captured_log.hpp>

using quarn::ComputationGrid;
using quarn::index_t;
using quarn::Logger;
using quarn::NO_ID;
using quarn::Point;

namespace
{
    // Looks up the three debug attributes by name on the grid's cell and vertex attribute
    // managers, so they can be read once compute_debug_attributes has run.
    template < index_t dimension >
    struct DebugAttributes
    {
        explicit DebugAttributes( const ComputationGrid< dimension >& grid )
            : active_cells { grid.cell_attribute_manager()
                                 .template find_attribute< bool >(
                                     "active_cells" ) }
            , value_node_index { grid.grid_vertex_attribute_manager()
                                     .template find_attribute< index_t >(
                                         "value_node_index" ) }
            , computation_node_index { grid.grid_vertex_attribute_manager()
                                           .template find_attribute< index_t >(
                                               "computation_node_index" ) }
        {
        }

        std::shared_ptr< const quarn::ReadOnlyAttribute< bool > > active_cells;
        std::shared_ptr< const quarn::ReadOnlyAttribute< index_t > >
            value_node_index;
        std::shared_ptr< const quarn::ReadOnlyAttribute< index_t > >
            computation_node_index;
    };
} // namespace

TEST( ComputationGridDebugAttributes, FreshGrid )
{
    // 3 x 2 cells give 4 x 3 = 12 vertices; the interior ones, (1, 1) and (2, 1), have flat
    // indices 5 and 6.
    const ComputationGrid< 2 > grid { Point< 2 > {}, { 3, 2 }, { 1., 1. } };
    {
        // The captured log lives only in this block, so it records just the single debug line of
        // the call.
        quarn::test::CapturedLog log { Logger::Level::debug };
        quarn::detail::compute_debug_attributes( grid );
        EXPECT_THAT( log.lines,
            ::testing::ElementsAre( ::testing::Pair(
                Logger::Level::debug, "Compute debug attributes" ) ) );
    }
    const DebugAttributes< 2 > attributes { grid };
    // The three attributes share one storage kind and the same properties: not assignable, not
    // interpolable, transferable.
    for ( const auto* attribute : { static_cast< const quarn::AttributeBase* >(
                                        attributes.active_cells.get() ),
              static_cast< const quarn::AttributeBase* >(
                  attributes.value_node_index.get() ),
              static_cast< const quarn::AttributeBase* >(
                  attributes.computation_node_index.get() ) } )
    {
        EXPECT_EQ( attribute->storage(), "VariableAttribute" );
        EXPECT_FALSE( attribute->properties().assignable );
        EXPECT_FALSE( attribute->properties().interpolable );
        EXPECT_TRUE( attribute->properties().transferable );
    }
    EXPECT_TRUE( attributes.active_cells->default_value() );
    EXPECT_EQ( attributes.value_node_index->default_value(), 4294967295u );
    for ( index_t cell = 0; cell < grid.nb_cells(); cell++ )
    {
        EXPECT_TRUE( attributes.active_cells->value( cell ) );
    }
    // On a fresh grid every vertex is a value node, numbered by its flat index.
    for ( index_t vertex = 0; vertex < grid.nb_grid_vertices(); vertex++ )
    {
        EXPECT_EQ( attributes.value_node_index->value( vertex ), vertex );
    }
    // Interior vertices (1, 1) and (2, 1) only.
    for ( index_t vertex = 0; vertex < grid.nb_grid_vertices(); vertex++ )
    {
        // Computation nodes number the interior vertices in flat order: vertex 5 is node 0, vertex
        // 6 is node 1, every other vertex has NO_ID.
        const auto expected = vertex == 5 ? 0 : vertex == 6 ? 1 : NO_ID;
        EXPECT_EQ(
            attributes.computation_node_index->value( vertex ), expected );
    }
}

TEST( ComputationGridDebugAttributes, LaterCallsKeepStaleEntries )
{
    ComputationGrid< 2 > grid { Point< 2 > {}, { 4, 4 }, { 1., 1. } };
    // The first call numbers the full 5 x 5 vertex grid; the inactivation then renumbers, and the
    // second call writes the new indices of the current nodes.
    quarn::detail::compute_debug_attributes( grid );
    grid.set_inactive_cells( { { 1, 1 } } );
    quarn::detail::compute_debug_attributes( grid );

    const DebugAttributes< 2 > attributes { grid };
    for ( index_t cell = 0; cell < grid.nb_cells(); cell++ )
    {
        EXPECT_EQ( attributes.active_cells->value( cell ),
            grid.is_cell_active( grid.cell_indices( cell ) ) );
    }
    // Every current value node has its present index in the attribute.
    for ( index_t node = 0; node < grid.nb_value_nodes(); node++ )
    {
        const auto vertex = grid.vertex_index(
            grid.grid_vertex_indices_from_value_node( node ) );
        EXPECT_EQ( attributes.value_node_index->value( vertex ), node );
    }
    // Every current computation node has its present index as well.
    for ( index_t node = 0; node < grid.nb_computation_nodes(); node++ )
    {
        const auto vertex = grid.vertex_index(
            grid.grid_vertex_indices_from_computation_node( node ) );
        EXPECT_EQ( attributes.computation_node_index->value( vertex ), node );
    }
    // (0, 0) and (1, 1) are no longer nodes but keep their first indices.
    EXPECT_EQ( attributes.value_node_index->value( 0 ), 0 );
    // Vertex 6 is (1, 1): value node 6 and, as the first interior vertex, computation node 0 on
    // the full grid.
    EXPECT_EQ( attributes.value_node_index->value( 6 ), 6 );
    EXPECT_EQ( attributes.computation_node_index->value( 6 ), 0 );
    // (0, 0) lies on the grid border, so it never had a computation node index.
    EXPECT_EQ( attributes.computation_node_index->value( 0 ), NO_ID );
}

TEST( ComputationGridDebugAttributes, ThreeDimensionalGrid )
{
    ComputationGrid< 3 > grid { Point< 3 > {}, { 3, 3, 3 }, { 1., 1., 1. } };
    grid.set_inactive_cells( { { 0, 0, 0 } } );
    quarn::detail::compute_debug_attributes( grid );
    const DebugAttributes< 3 > attributes { grid };
    // Cell 0 is the inactivated one; cell 1, (1, 0, 0), keeps the computation node (2, 1, 1) and
    // stays active.
    EXPECT_FALSE( attributes.active_cells->value( 0 ) );
    EXPECT_TRUE( attributes.active_cells->value( 1 ) );
    // Vertex 0 touches only the inactive cell and is no value node; vertex 1 also touches an
    // active cell and becomes value node 0.
    EXPECT_EQ( attributes.value_node_index->value( 0 ), NO_ID );
    EXPECT_EQ( attributes.value_node_index->value( 1 ), 0 );
    // (1, 1, 1) touches the inactive cell; (2, 1, 1) is the first interior
    // vertex left.
    EXPECT_EQ( attributes.computation_node_index->value(
                   grid.vertex_index( { 1, 1, 1 } ) ),
        NO_ID );
    EXPECT_EQ( attributes.computation_node_index->value(
                   grid.vertex_index( { 2, 1, 1 } ) ),
        0 );
}
