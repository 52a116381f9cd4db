/*
 * Builds test geometry on a Hexes mesh. add_hexahedra appends a regular lattice of points, then
 * one hexahedron per lattice cell, and records each new hexahedron's block in both block maps.
 * vertex_search gathers a mesh's vertex positions into a nearest-neighbour search.
 */
#pragma once

#include <array>
#include <vector>

#include <corvane/basic/uuid.hpp>
#include <corvane/geometry/nn_search.hpp>
#include <corvane/geometry/point.hpp>
#include <corvane/mesh/hybrid_solid_builder.hpp>

#include "extraction/hexes.hpp"

namespace quarn::test
{
    // Appends a box of axis-aligned, positively oriented hexahedra sharing
    // their vertices, all in `block`; returns the new hexahedra in order
    // (x fastest, then y, then z). Adjacencies are left to the caller.
    inline std::vector< index_t > add_hexahedra( Hexes& hexes,
        const Point< 3 >& min, const std::array< index_t, 3 >& nb_cells,
        const std::array< double, 3 >& cell_size, const uuid& block )
    {
        auto builder = HybridSolidBuilder< 3 >::create( *hexes.mesh );
        // New points go after the existing vertices, so every lattice index is offset by `first`.
        const auto first = hexes.mesh->nb_vertices();
        // Lattice numbering with x fastest. For nb_cells {2, 1, 1} a row has 3 points and a layer
        // has 2 rows, so vertex(1, 1, 1) = first + 1 + 3 * (1 + 2 * 1) = first + 10.
        const auto vertex = [&]( index_t i, index_t j, index_t k ) {
            return first + i
                + ( nb_cells[0] + 1 ) * ( j + ( nb_cells[1] + 1 ) * k );
        };
        // Points must be created in the same order that vertex() numbers them, and before any
        // hexahedron refers to them.
        for ( index_t k = 0; k <= nb_cells[2]; k++ )
        {
            for ( index_t j = 0; j <= nb_cells[1]; j++ )
            {
                for ( index_t i = 0; i <= nb_cells[0]; i++ )
                {
                    builder->create_point( min
                        + Point< 3 > { { i * cell_size[0], j * cell_size[1],
                            k * cell_size[2] } } );
                }
            }
        }
        std::vector< index_t > created;
        for ( index_t k = 0; k < nb_cells[2]; k++ )
        {
            for ( index_t j = 0; j < nb_cells[1]; j++ )
            {
                for ( index_t i = 0; i < nb_cells[0]; i++ )
                {
                    // The bottom face runs counter-clockwise seen from +z, and the top face
                    // repeats it one layer up.
                    const auto hexahedron = builder->create_hexahedron(
                        { vertex( i, j, k ), vertex( i + 1, j, k ),
                            vertex( i + 1, j + 1, k ), vertex( i, j + 1, k ),
                            vertex( i, j, k + 1 ), vertex( i + 1, j, k + 1 ),
                            vertex( i + 1, j + 1, k + 1 ),
                            vertex( i, j + 1, k + 1 ) } );
                    // Both directions of the hexahedron–block relation are updated together so
                    // they stay consistent.
                    hexes.hex_blocks[hexahedron].push_back( block );
                    hexes.block_hexes[block].push_back( hexahedron );
                    created.push_back( hexahedron );
                }
            }
        }
        return created;
    }

    template < typename Mesh >
    NNSearch< 3 > vertex_search( const Mesh& mesh )
    {
        // Points are pushed in vertex order, so indices returned by the search are mesh vertex
        // indices.
        std::vector< Point< 3 > > points;
        for ( index_t vertex = 0; vertex < mesh.nb_vertices(); vertex++ )
        {
            points.push_back( mesh.point( vertex ) );
        }
        return NNSearch< 3 > { std::move( points ) };
    }
} // namespace quarn::test
