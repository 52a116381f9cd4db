/*
 * Stores, for each vertex of the hexahedral mesh, the set of block uuids of the hexahedra using
 * it, in a vertex attribute that is returned.
 */
#include "vertex_blocks.hpp"

namespace quarn::detail
{
    std::shared_ptr< VariableAttribute< VertexBlocks > >
    compute_blocks_containing_vertices( Hexes& hexes )
    {
        const auto& mesh = *hexes.mesh;
        auto attribute = mesh.vertex_attribute_manager()
                             .find_or_create_attribute< VariableAttribute >(
                                 BLOCKS_CONTAINING_VERTICES_ATTRIBUTE,
                                 VertexBlocks {}, { false, false, true } );
        for ( index_t vertex = 0; vertex < mesh.nb_vertices(); vertex++ )
        {
            attribute->set_value( vertex, attribute->default_value() );
        }
        for ( index_t hexahedron = 0; hexahedron < mesh.nb_polyhedra();
              hexahedron++ )
        {
            // A hexahedron with no hex_blocks entry adds nothing, so its vertices keep the empty
            // set unless another hexahedron supplies blocks.
            const auto blocks = hexes.hex_blocks.find( hexahedron );
            if ( blocks == hexes.hex_blocks.end() )
            {
                continue;
            }
            for ( const auto vertex : mesh.polyhedron_vertices( hexahedron ) )
            {
                attribute->modify_value( vertex,
                    [&blocks]( VertexBlocks& vertex_blocks )
                    {
                        for ( const auto& block : blocks->second )
                        {
                            // Being a set, it holds a block shared by several hexahedra of the
                            // vertex only once.
                            vertex_blocks.insert( block );
                        }
                    } );
            }
        }
        return attribute;
    }
} // namespace quarn::detail
