#pragma once

#include <array>
#include <vector>

#include <absl/container/flat_hash_set.h>

#include <corvane/mesh/solid_mesh.hpp>
#include <corvane/model/brep.hpp>

#include "cavity_model.hpp"

namespace quarn::detail
{
    using Quad = std::array< index_t, 4 >;

    [[nodiscard]] Quad sorted( Quad quad );

    struct BlockCells
    {
        std::vector< PolyhedronType > types;
        std::vector< PolyhedronVertices > vertices;

        void add( PolyhedronType type, PolyhedronVertices cell )
        {
            types.push_back( type );
            vertices.push_back( std::move( cell ) );
        }
    };

    // The model whose components copy `components`' in order, meshed with
    // `boundary` and `cells` on `points`; only the points they use become
    // vertices.
    [[nodiscard]] BRep assemble_model( const BRep& components,
        const std::vector< Coordinates >& points,
        const CavityBoundary& boundary,
        const std::vector< BlockCells >& cells_per_block );

    struct PrunedModel
    {
        BRep model;
        index_t nb_removed { 0 };
    };

    // The hexahedral model without the hexahedra that have one of `faces`
    // (sorted unique vertices) or one of `vertices`: its surfaces, lines and
    // corners keep what the other hexahedra still carry.
    [[nodiscard]] PrunedModel without_hexahedra( const BRep& hexahedral,
        const absl::flat_hash_set< Quad >& faces,
        const absl::flat_hash_set< index_t >& vertices );
} // namespace quarn::detail
