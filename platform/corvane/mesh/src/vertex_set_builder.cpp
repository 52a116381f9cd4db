/*
 * Adds and removes vertices of a VertexSet by resizing or compacting its attribute manager. Also
 * computes the old-to-new index mapping that a deletion produces.
 */
#include <corvane/mesh/vertex_set_builder.hpp>

#include <corvane/mesh/vertex_set.hpp>

namespace quarn
{
    index_t VertexSetBuilder::create_vertex()
    {
        return create_vertices( 1 );
    }

    index_t VertexSetBuilder::create_vertices( index_t nb )
    {
        auto& attributes = mesh_.vertex_attribute_manager();
        // New vertices take the indices after the current last one. For example, 5 existing
        // vertices and nb = 3 give indices 5, 6 and 7, and the call returns 5.
        const auto first = attributes.nb_elements();
        attributes.resize( first + nb );
        return first;
    }

    std::vector< index_t > VertexSetBuilder::delete_vertices(
        const std::vector< bool >& to_delete )
    {
        auto mapping = mapping_after_deletion( to_delete, mesh_.nb_vertices() );
        mesh_.vertex_attribute_manager().delete_elements( to_delete );
        return mapping;
    }

    std::vector< index_t > mapping_after_deletion(
        const std::vector< bool >& to_delete, index_t nb_elements )
    {
        std::vector< index_t > mapping( nb_elements, NO_ID );
        index_t kept { 0 };
        for ( index_t element = 0; element < nb_elements; ++element )
        {
            // Indices past the end of to_delete are kept. For example, flags {false, true} over 3
            // elements map to 0, NO_ID, 1.
            if ( element >= to_delete.size() || !to_delete[element] )
            {
                mapping[element] = kept++;
            }
        }
        return mapping;
    }
} // namespace quarn
