/*
 * A CutGrid test double whose cut cells, duplicates, ghost nodes and point-containment answers
 * come from public maps filled by the test rather than from geometry. Each override first looks up
 * the cell in cuts: a listed cell answers from its Cut, and an unlisted one acts as uncut, with
 * duplicate 0 backed by the regular value nodes. Ghost node ids start right after the base
 * ComputationGrid's value nodes, so ghosts[i] is node ghost_id(i).
 * value_node_from_cell_duplicate_vertex appends every corner it is asked for to asked_corners, so
 * tests can check which corners were visited and in what order.
 */
#pragma once

#include <optional>
#include <vector>

#include <absl/container/flat_hash_map.h>

#include <quarn/numerics/scalar_function/cut_grid.hpp>

namespace quarn::test
{
    // A cut grid whose cut cells are listed by hand, to reach the answers a
    // real cut geometry rarely gives (empty corners, inactive duplicates,
    // points held by no duplicate). Cells not listed are uncut.
    template < index_t dimension >
    class ScriptedCutGrid final : public CutGrid< dimension >
    {
    public:
        using CellIndices = typename CutGrid< dimension >::CellIndices;
        using VertexIndices = typename CutGrid< dimension >::VertexIndices;
        using CellDuplicates = typename CutGrid< dimension >::CellDuplicates;
        // A cell has 2^dimension corners, 4 in 2D and 8 in 3D, numbered as in cell_vertex_indices.
        static constexpr local_index_t NB_CORNERS = 1u << dimension;

        struct Duplicate
        {
            // The value node at each corner of this duplicate, empty where the duplicate has no
            // node at that corner.
            std::array< std::optional< index_t >, NB_CORNERS > corners;
            bool active { true };
        };
        struct Cut
        {
            std::vector< Duplicate > duplicates;
            // Per corner, the duplicate holding the vertex's regular node.
            std::array< index_t, NB_CORNERS > home {};
            // Returned for any point in the cell, whatever its position; by default only duplicate
            // 0.
            CellDuplicates containing { 0 };
        };
        struct Ghost
        {
            VertexIndices vertex;
            // For each cell around the ghost's vertex, the duplicate of that cell the ghost
            // belongs to. Cells not listed get no duplicate.
            absl::flat_hash_map< CellIndices, index_t > duplicates;
        };

        // Origin at zero with unit cells, so cell (i, j) spans [i, i + 1] × [j, j + 1].
        ScriptedCutGrid( const std::array< index_t, dimension >& cells_number )
            : CutGrid< dimension >(
                Point< dimension > {}, cells_number, unit_lengths() )
        {
        }

        // The regular nodes of the cell's corners (empty where a corner is
        // not a value node): a starting point for a duplicate.
        [[nodiscard]] Duplicate regular_duplicate(
            const CellIndices& cell ) const
        {
            Duplicate duplicate;
            for ( local_index_t k = 0; k < NB_CORNERS; ++k )
            {
                duplicate.corners[k]
                    = this->value_node_from_grid_vertex_indices(
                        this->cell_vertex_indices( cell, k ) );
            }
            return duplicate;
        }

        // Ghost ids follow on from the base grid's value nodes; the ghost lookups subtract
        // ghost_id(0) to find the entry in ghosts.
        [[nodiscard]] index_t ghost_id( index_t ghost_number ) const
        {
            return this->ComputationGrid< dimension >::nb_value_nodes()
                + ghost_number;
        }

        absl::flat_hash_map< CellIndices, Cut > cuts;
        // Points of uncut cells fall in duplicate 0 unless listed here.
        absl::flat_hash_map< CellIndices, CellDuplicates > uncut_containing;
        std::vector< Ghost > ghosts;
        // The corners asked for, in order, to follow the iso-value tests.
        mutable std::vector< local_index_t > asked_corners;

        [[nodiscard]] bool is_cell_cut( const CellIndices& cell ) const override
        {
            return cuts.contains( cell );
        }

        [[nodiscard]] index_t nb_cell_duplicates(
            const CellIndices& cell ) const override
        {
            const auto cut = cuts.find( cell );
            return cut == cuts.end()
                ? 1
                : static_cast< index_t >( cut->second.duplicates.size() );
        }

        [[nodiscard]] bool is_cell_duplicate_active(
            const CellIndices& cell, index_t duplicate ) const override
        {
            const auto cut = cuts.find( cell );
            if ( cut == cuts.end() )
            {
                // An uncut cell has only duplicate 0, and that duplicate is always active.
                return duplicate == 0;
            }
            // Out-of-range duplicate numbers are answered as inactive rather than failing.
            return duplicate < cut->second.duplicates.size()
                && cut->second.duplicates[duplicate].active;
        }

        [[nodiscard]] std::optional< index_t >
        value_node_from_cell_duplicate_vertex( const CellIndices& cell,
            local_index_t local_vertex, index_t duplicate ) const override
        {
            // Recorded before any lookup, so uncut and out-of-range queries are logged too.
            asked_corners.push_back( local_vertex );
            const auto cut = cuts.find( cell );
            if ( cut == cuts.end() )
            {
                if ( duplicate != 0 )
                {
                    return std::nullopt;
                }
                // Duplicate 0 of an uncut cell uses the regular node at the corner's grid vertex,
                // if there is one.
                return this->value_node_from_grid_vertex_indices(
                    this->cell_vertex_indices( cell, local_vertex ) );
            }
            if ( duplicate >= cut->second.duplicates.size() )
            {
                return std::nullopt;
            }
            return cut->second.duplicates[duplicate].corners[local_vertex];
        }

        [[nodiscard]] index_t cell_duplicate_from_cell_vertex(
            const CellIndices& cell, local_index_t local_vertex ) const override
        {
            const auto cut = cuts.find( cell );
            // home[local_vertex] names the duplicate holding that corner's regular node; every
            // corner of an uncut cell belongs to duplicate 0.
            return cut == cuts.end() ? 0 : cut->second.home[local_vertex];
        }

        [[nodiscard]] CellDuplicates cell_duplicates_containing_point(
            const CellIndices& cell, const Point< dimension >& ) const override
        {
            const auto cut = cuts.find( cell );
            if ( cut != cuts.end() )
            {
                return cut->second.containing;
            }
            const auto listed = uncut_containing.find( cell );
            return listed == uncut_containing.end() ? CellDuplicates { 0 }
                                                    : listed->second;
        }

        [[nodiscard]] VertexIndices grid_vertex_indices_from_ghost_node(
            index_t ghost ) const override
        {
            // at() throws std::out_of_range when the id does not map to an entry of ghosts.
            return ghosts.at( ghost - ghost_id( 0 ) ).vertex;
        }

        [[nodiscard]] std::optional< index_t > cell_duplicate_from_ghost_node(
            index_t ghost, const CellIndices& cell ) const override
        {
            const auto& duplicates
                = ghosts.at( ghost - ghost_id( 0 ) ).duplicates;
            const auto found = duplicates.find( cell );
            if ( found == duplicates.end() )
            {
                return std::nullopt;
            }
            return found->second;
        }

    private:
        static std::array< double, dimension > unit_lengths()
        {
            std::array< double, dimension > lengths;
            lengths.fill( 1. );
            return lengths;
        }
    };
} // namespace quarn::test
