/*
 * Replaces the mesh of each output block with a hybrid mesh built from the hexahedra assigned to
 * the matching input block. BlockMeshBuilder gives the block's used hexahedral vertices local
 * indices and creates their points, pulled into the input block. It then creates the hexahedra and
 * links each block vertex to the unique vertex with the same index as its hexahedral vertex. One
 * builder serves all blocks in model order. Its vertex map is cleared after each block, so a
 * vertex shared by two blocks gets a separate vertex in each.
 */
#include <array>
#include <vector>

#include <corvane/basic/parallel_for.hpp>
#include <corvane/geometry/projection.hpp>
#include <corvane/geometry/tetrahedron.hpp>
#include <corvane/mesh/distance_to_tetrahedron.hpp>
#include <corvane/mesh/mesh_aabb_trees.hpp>

#include "hexes_to_brep_steps.hpp"

namespace quarn::detail
{
    namespace
    {
        // The point of the input block closest to `point`: the point itself
        // inside the block.
        Point< 3 > pull_into_block( const SolidMesh< 3 >& block_mesh,
            const AABBTree< 3 >& tree, const Point< 3 >& point )
        {
            // The tree is queried with the exact tetrahedron distance, so the element it returns
            // holds the closest point.
            const auto nearest = tree.closest_element_box(
                point, DistanceToTetrahedron { block_mesh } );
            // This only happens when the tree has no tetrahedron to return, and the point is then
            // kept where it is.
            if ( nearest.element == NO_ID )
            {
                return point;
            }
            const auto vertices
                = block_mesh.polyhedron_vertices( nearest.element );
            return point_tetrahedron_projection( point,
                Tetrahedron { block_mesh.point( vertices[0] ),
                    block_mesh.point( vertices[1] ),
                    block_mesh.point( vertices[2] ),
                    block_mesh.point( vertices[3] ) } );
        }

        // Build must be called once per block. It returns with block_vertex_ back to all NO_ID,
        // which the next block needs.
        class BlockMeshBuilder
        {
        public:
            BlockMeshBuilder(
                HexesToBRepContext& context, const HybridSolid< 3 >& hexes )
                : context_( context )
                , hexes_( hexes )
                , block_vertex_( hexes.nb_vertices(), NO_ID )
            {
            }

            void build( const Block3D& input, const Hexes& hexes )
            {
                // Blocks are keyed by their output id in the context and the builder, and by their
                // input id in hexes.block_hexes.
                const auto& id = context_.output_id(
                    Block3D::component_type_static(), input.id() );
                auto mesh = HybridSolid< 3 >::create();
                auto& work = context_.blocks.at( id );
                work.mesh_builder = HybridSolidBuilder< 3 >::create( *mesh );
                // The builder is made on the new mesh before the mesh goes to the output block,
                // and it stays in the block's BlockWork.
                context_.builder.update_block_mesh( id, std::move( mesh ) );

                const auto found = hexes.block_hexes.find( input.id() );
                if ( found == hexes.block_hexes.end() )
                {
                    // A block with no hexahedra still ends up with the empty hybrid mesh installed
                    // above.
                    return;
                }
                const auto& block_hexes = found->second;
                // This both lists the vertices and fills block_vertex_ for them. For example,
                // hexahedron 4 with vertices 10..17 gives them block indices 0..7, and a second
                // hexahedron sharing a face adds only four new ones, 8..11.
                const auto used = first_uses( block_hexes );
                create_vertices( input, id, used, *work.mesh_builder );
                work.mesh_builder->reserve_polyhedra(
                    static_cast< index_t >( block_hexes.size() ) );
                for ( const auto hex : block_hexes )
                {
                    std::array< index_t, 8 > vertices {};
                    for ( local_index_t v = 0; v < 8; ++v )
                    {
                        // Every entry read here was set by first_uses, since the same hexahedra
                        // were walked there.
                        vertices[v] = block_vertex_[hexes_.polyhedron_vertex(
                            { hex, v } )];
                    }
                    work.mesh_builder->create_hexahedron( vertices );
                }
                // Adjacencies are computed once all hexahedra exist, so that each neighbour can be
                // found.
                work.mesh_builder->compute_polyhedron_adjacencies();
                for ( const auto vertex : used )
                {
                    // Only the touched entries are reset, so the cost follows the block's size
                    // rather than the whole mesh.
                    block_vertex_[vertex] = NO_ID;
                }
            }

        private:
            // The hexahedral vertices of the block in order of first use;
            // they become the block vertices in that order.
            std::vector< index_t > first_uses(
                absl::Span< const index_t > block_hexes )
            {
                std::vector< index_t > used;
                for ( const auto hex : block_hexes )
                {
                    for ( const auto vertex :
                        hexes_.polyhedron_vertices( hex ) )
                    {
                        if ( block_vertex_[vertex] == NO_ID )
                        {
                            block_vertex_[vertex]
                                = static_cast< index_t >( used.size() );
                            used.push_back( vertex );
                        }
                    }
                }
                return used;
            }

            void create_vertices( const Block3D& input, const uuid& id,
                const std::vector< index_t >& used,
                HybridSolidBuilder< 3 >& mesh_builder )
            {
                const auto& input_mesh = input.mesh();
                // The tree is rebuilt for every block, from that block's own input tetrahedra.
                const auto tree = create_aabb_tree( input_mesh );
                std::vector< Point< 3 > > points( used.size() );
                // Each iteration writes only its own slot, so the projections can run in parallel.
                // Creation then follows serially in index order.
                parallel_for( static_cast< index_t >( used.size() ),
                    [&]( index_t v ) {
                        points[v] = pull_into_block(
                            input_mesh, tree, hexes_.point( used[v] ) );
                    } );
                const auto component
                    = context_.output.block( id ).component_id();
                for ( index_t v = 0; v < used.size(); ++v )
                {
                    // The v-th created point must become block vertex v, matching the index
                    // first_uses gave used[v].
                    const auto vertex = mesh_builder.create_point( points[v] );
                    // A hexahedral vertex on a block boundary gets a vertex in each block, and all
                    // of them are linked to the same unique vertex.
                    context_.builder.set_unique_vertex(
                        { component, vertex }, used[v] );
                }
            }

            HexesToBRepContext& context_;
            const HybridSolid< 3 >& hexes_;
            // Hexahedral vertex -> its vertex in the block being built; reset
            // after each block.
            std::vector< index_t > block_vertex_;
        };
    } // namespace

    void build_block_meshes( HexesToBRepContext& context, const Hexes& hexes )
    {
        // A single builder keeps one vertex map, sized to the whole hexahedral mesh, allocated
        // once for all blocks.
        BlockMeshBuilder builder { context, *hexes.mesh };
        for ( const auto& input : context.input.blocks() )
        {
            builder.build( input, hexes );
        }
    }
} // namespace quarn::detail
