/*
 * Removes hexahedra whose scaled Jacobian in the built model falls below a floor, and rebuilds the
 * model after each removal. build_hexahedral_brep_above alternates two steps. hexes_below finds
 * the poor model hexahedra and maps them back to hexes through their eight vertex indices.
 * remove_hexes deletes those hexahedra from the working mesh and renumbers the block maps. The
 * loop stops once nothing is below the floor or MAX_ROUNDS removals have been made.
 */
#include "quality_floor.hpp"

#include <array>
#include <vector>

#include <absl/container/flat_hash_map.h>

#include <corvane/basic/logger.hpp>
#include <corvane/mesh/hexahedron_quality.hpp>
#include <corvane/mesh/hybrid_solid_builder.hpp>

#include "hexes_to_brep.hpp"

namespace quarn::detail
{
    namespace
    {
        // Each round builds the whole model again; the rounds after the
        // first only meet the few hexahedra next to those removed.
        constexpr int MAX_ROUNDS { 4 };

        using HexVertices = std::array< index_t, 8 >;

        // The hexahedra of `hexes` below the floor in `model`. A model
        // hexahedron is found in `hexes` through its vertices: the model's
        // unique vertex i is vertex i of hexes.mesh, in the same order.
        std::vector< bool > hexes_below( const BRep& model, const Hexes& hexes,
            double min_scaled_jacobian, index_t& nb_below )
        {
            const auto& mesh = *hexes.mesh;
            std::vector< bool > below( mesh.nb_polyhedra(), false );
            nb_below = 0;
            absl::flat_hash_map< HexVertices, index_t > by_vertices;
            for ( const auto& block : model.blocks() )
            {
                const auto& solid = block.mesh();
                for ( index_t p = 0; p < solid.nb_polyhedra(); ++p )
                {
                    if ( hexahedron_scaled_jacobian( solid, p )
                        >= min_scaled_jacobian )
                    {
                        continue;
                    }
                    // The vertex map is built only when the first poor hexahedron is met, so a
                    // model with none costs just the quality checks.
                    if ( by_vertices.empty() )
                    {
                        by_vertices.reserve( mesh.nb_polyhedra() );
                        for ( index_t h = 0; h < mesh.nb_polyhedra(); ++h )
                        {
                            HexVertices key;
                            for ( local_index_t v = 0; v < 8; ++v )
                            {
                                key[v] = mesh.polyhedron_vertex( { h, v } );
                            }
                            by_vertices.emplace( key, h );
                        }
                    }
                    // The key keeps vertex order, so a model hexahedron whose vertices are listed
                    // in another order than in hexes.mesh is not found and is not marked.
                    HexVertices key;
                    for ( local_index_t v = 0; v < 8; ++v )
                    {
                        key[v] = model.unique_vertex( { block.component_id(),
                            solid.polyhedron_vertex( { p, v } ) } );
                    }
                    const auto found = by_vertices.find( key );
                    // The below check counts a hexahedron met in several blocks once. A key
                    // missing from the map is skipped.
                    if ( found != by_vertices.end() && !below[found->second] )
                    {
                        below[found->second] = true;
                        ++nb_below;
                    }
                }
            }
            return below;
        }
    } // namespace

    void remove_hexes( Hexes& hexes, const std::vector< bool >& to_remove )
    {
        auto& mesh = *hexes.mesh;
        auto builder = HybridSolidBuilder< 3 >::create( mesh );
        // new_index maps each old polyhedron to its new index, or to NO_ID if it was deleted.
        const auto new_index = builder->delete_polyhedra( to_remove );
        // Each kept polyhedron vertex is linked to its vertex again before isolated vertices are
        // deleted.
        for ( index_t polyhedron = 0; polyhedron < mesh.nb_polyhedra();
              ++polyhedron )
        {
            for ( local_index_t vertex = 0;
                  vertex < mesh.nb_polyhedron_vertices( polyhedron ); ++vertex )
            {
                builder->associate_polyhedron_vertex_to_vertex(
                    { polyhedron, vertex },
                    mesh.polyhedron_vertex( { polyhedron, vertex } ) );
            }
        }
        builder->delete_isolated_vertices();

        // Entries of removed hexahedra are dropped, and the kept ones are keyed by their new
        // index.
        decltype( hexes.hex_blocks ) hex_blocks;
        for ( auto& [hex, blocks] : hexes.hex_blocks )
        {
            if ( new_index[hex] != NO_ID )
            {
                hex_blocks.emplace( new_index[hex], std::move( blocks ) );
            }
        }
        // Each block keeps its surviving hexahedra in order, renumbered. A block may end with an
        // empty list.
        for ( auto& [block, block_hexes] : hexes.block_hexes )
        {
            decltype( hexes.block_hexes )::mapped_type kept;
            for ( const auto hex : block_hexes )
            {
                if ( new_index[hex] != NO_ID )
                {
                    kept.push_back( new_index[hex] );
                }
            }
            block_hexes = std::move( kept );
        }
        hexes.hex_blocks = std::move( hex_blocks );
    }

    BRep build_hexahedral_brep_above( const FrameField& frame_field,
        Hexes& hexes, double min_scaled_jacobian, index_t& removed )
    {
        removed = 0;
        auto model = build_hexahedral_brep( frame_field, hexes );
        // A scaled Jacobian is never below -1.
        if ( min_scaled_jacobian <= -1 )
        {
            return model;
        }
        // With MAX_ROUNDS 4, rounds 0 to 3 each remove and rebuild. If round 4 still finds
        // hexahedra below the floor, it warns and returns that model, so at most four removals and
        // five builds happen.
        for ( int round = 0;; ++round )
        {
            index_t nb_below { 0 };
            const auto below
                = hexes_below( model, hexes, min_scaled_jacobian, nb_below );
            if ( nb_below == 0 )
            {
                return model;
            }
            if ( round == MAX_ROUNDS )
            {
                Logger::warn( "[HexMeshing] ", nb_below,
                    " hexahedra are still below the minimum quality ",
                    min_scaled_jacobian, " after ", MAX_ROUNDS,
                    " rounds of removal" );
                return model;
            }
            remove_hexes( hexes, below );
            // removed sums the removals over all rounds.
            removed += nb_below;
            model = build_hexahedral_brep( frame_field, hexes );
        }
    }
} // namespace quarn::detail
