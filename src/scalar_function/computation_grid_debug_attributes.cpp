/*
 * Writes the grid's activity and node numberings into attributes on the grid itself, for
 * inspection. There is a per-cell bool "active_cells" and, for value nodes and computation nodes
 * alike, a per-vertex index_t holding each vertex's node index. The public
 * detail::compute_debug_attributes forwards to the Impl, which holds the data, and is instantiated
 * for 2 and 3 dimensions.
 */
#include <quarn/numerics/scalar_function/computation_grid_conversion.hpp>

#include <corvane/basic/logger.hpp>

#include "computation_grid_impl.hpp"

namespace quarn
{
    template < index_t dimension >
    void ComputationGrid< dimension >::Impl::compute_debug_attributes(
        const ComputationGrid< dimension >& grid ) const
    {
        Logger::debug( "Compute debug attributes" );
        // Existing attributes are reused as they are: entries not written
        // here keep what an earlier call wrote.
        const AttributeProperties properties { false, false, true };
        // A new attribute is created holding true, so only inactive cells need writing.
        auto active_cells
            = grid.cell_attribute_manager()
                  .template find_or_create_attribute< VariableAttribute, bool >(
                      "active_cells", true, properties );
        for ( index_t cell = 0; cell < indexing_.nb_cells(); cell++ )
        {
            if ( inactive_cells_[cell] )
            {
                active_cells->set_value( cell, false );
            }
        }

        // On a new attribute, vertices that are not nodes of the numbering keep NO_ID. Node k
        // writes k at its vertex's flat index, e.g. node 0 at vertex (2,1) writes 0 at the flat
        // index of (2,1).
        const auto write_numbering
            = [&]( std::string_view name,
                  const detail::NodeNumbering< dimension >& nodes )
        {
            auto attribute
                = grid.grid_vertex_attribute_manager()
                      .template find_or_create_attribute< VariableAttribute,
                          index_t >( name, NO_ID, properties );
            const auto& vertices = nodes.vertices();
            for ( index_t node = 0; node < vertices.size(); node++ )
            {
                attribute->set_value(
                    indexing_.vertex_index( vertices[node] ), node );
            }
        };
        write_numbering( "value_node_index", value_nodes_ );
        write_numbering( "computation_node_index", computation_nodes_ );
    }

    namespace detail
    {
        template < index_t dimension >
        void compute_debug_attributes(
            const ComputationGrid< dimension >& grid )
        {
            grid.impl_->compute_debug_attributes( grid );
        }

        template void compute_debug_attributes< 2 >(
            const ComputationGrid< 2 >& );
        template void compute_debug_attributes< 3 >(
            const ComputationGrid< 3 >& );
    } // namespace detail
} // namespace quarn
