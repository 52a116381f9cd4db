/*
 * Gathers every block's tetrahedral mesh into one solid indexed by the model's unique vertices.
 * set_block_points first fills all vertex positions. add_block_tetrahedra then appends each
 * block's tetrahedra and their in-block adjacencies under an index offset, and records the block
 * and local index of each new tetrahedron. merge_block_meshes finishes by computing adjacencies
 * over the whole solid and enabling edges.
 */
#include "block_mesh_merging.hpp"

#include <array>

#include <corvane/mesh/tetrahedral_solid_builder.hpp>
#include <corvane/model/brep.hpp>

namespace
{
    using namespace quarn;

    // This total is only used to reserve room for the tetrahedra and their block elements.
    index_t nb_block_tetrahedra( const BRep& brep )
    {
        index_t result { 0 };
        for ( const auto& block : brep.blocks() )
        {
            result += block.mesh().nb_polyhedra();
        }
        return result;
    }

    // A unique vertex shared by several blocks is written once per block, and the last block in
    // order writes last.
    void set_block_points( const BRep& brep, const Block3D& block,
        TetrahedralSolidBuilder< 3 >& builder )
    {
        const auto& mesh = block.mesh();
        const auto component = block.component_id();
        for ( index_t vertex = 0; vertex < mesh.nb_vertices(); vertex++ )
        {
            builder.set_point( brep.unique_vertex( { component, vertex } ),
                mesh.point( vertex ) );
        }
    }

    void add_block_tetrahedra( const BRep& brep, const Block3D& block,
        TetrahedralSolidBuilder< 3 >& builder,
        std::vector< BlockElement >& block_elements )
    {
        const auto& mesh = block.mesh();
        const auto component = block.component_id();
        // block_elements gains one entry per tetrahedron already added, so its size is this
        // block's first solid index. For example, blocks of 40 and 25 tetrahedra get offsets 0 and
        // 40.
        const auto offset = static_cast< index_t >( block_elements.size() );
        for ( index_t tetrahedron = 0; tetrahedron < mesh.nb_polyhedra();
              tetrahedron++ )
        {
            std::array< index_t, 4 > vertices;
            for ( local_index_t v = 0; v < 4; v++ )
            {
                vertices[v] = brep.unique_vertex( { component,
                    mesh.polyhedron_vertex( { tetrahedron, v } ) } );
            }
            builder.create_tetrahedron( vertices );
            block_elements.push_back( { block.id(), tetrahedron } );
        }
        // In-block neighbours carry block-local indices, which the offset shifts to solid indices.
        // Facets without a neighbour in the block are left to the adjacency computation over the
        // whole solid.
        for ( index_t tetrahedron = 0; tetrahedron < mesh.nb_polyhedra();
              tetrahedron++ )
        {
            for ( local_index_t facet = 0; facet < 4; facet++ )
            {
                if ( const auto adjacent
                    = mesh.polyhedron_adjacent( { tetrahedron, facet } ) )
                {
                    builder.set_polyhedron_adjacent(
                        { tetrahedron + offset, facet }, *adjacent + offset );
                }
            }
        }
    }
} // namespace

namespace quarn::detail
{
    MergedBlockMeshes merge_block_meshes( const BRep& brep )
    {
        MergedBlockMeshes result;
        const auto nb_tetrahedra = nb_block_tetrahedra( brep );
        result.block_elements.reserve( nb_tetrahedra );
        result.solid = TetrahedralSolid< 3 >::create();
        {
            // The builder lives only in this scope, so it is gone before result is returned.
            auto builder
                = TetrahedralSolidBuilder< 3 >::create( *result.solid );
            // The vertex count is the unique vertex count, so a unique vertex index is also the
            // solid vertex index.
            builder->create_vertices( brep.nb_unique_vertices() );
            builder->reserve_polyhedra( nb_tetrahedra );
            for ( const auto& block : brep.blocks() )
            {
                set_block_points( brep, block, *builder );
            }
            for ( const auto& block : brep.blocks() )
            {
                add_block_tetrahedra(
                    brep, block, *builder, result.block_elements );
            }
            builder->compute_polyhedron_adjacencies();
            result.solid->enable_edges();
        }
        return result;
    }
} // namespace quarn::detail
