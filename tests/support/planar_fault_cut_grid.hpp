#pragma once

// A concrete cut grid for the tests and benchmarks: a regular grid cut by
// one straight fault (a line in 2D, a plane in 3D). The library itself ships
// none; this one also shows what a CutGrid subclass has to answer.

#include <algorithm>
#include <array>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include <absl/container/flat_hash_map.h>

#include <corvane/geometry/vector.hpp>
#include <quarn/numerics/scalar_function/cut_grid.hpp>

namespace quarn
{
    template < index_t dimension >
    struct PlanarFault
    {
        Point< dimension > point;
        // Need not be unit; its sign decides which side is which.
        Vector< dimension > normal;
        // The fault cuts the cells that the plane crosses and whose centre
        // lies within this distance of `point`: a finite extent leaves the
        // fault's tips inside the grid, the function being continuous
        // around them.
        double extent { std::numeric_limits< double >::infinity() };
    };

    // Each cut cell has two duplicates: duplicate 0 for the side where
    // normal . ( x - point ) < 0, duplicate 1 for the other side, the plane
    // included. A corner of a duplicate lying on the other side carries a
    // ghost node; one ghost per such vertex, shared by all the cut cells
    // around it (a vertex has only one other side). Ghosts are numbered in
    // increasing grid vertex order. A ghost that no equation reaches (its
    // side has a single corner in its cut cells, on the grid's border, and
    // holds no value point) keeps the solver's starting value, 0.
    //
    // The constructors place the ghost nodes. After inactivating cells (which
    // renumbers the regular nodes), call place_ghost_nodes() again before
    // building a solver.
    template < index_t dimension >
    class PlanarFaultCutGrid final : public CutGrid< dimension >
    {
    public:
        using CellIndices = typename CutGrid< dimension >::CellIndices;
        using VertexIndices = typename CutGrid< dimension >::VertexIndices;
        using CellDuplicates = typename CutGrid< dimension >::CellDuplicates;

        PlanarFaultCutGrid( const Point< dimension >& origin,
            const std::array< index_t, dimension >& cells_number,
            const std::array< double, dimension >& cells_length,
            const PlanarFault< dimension >& fault )
            : CutGrid< dimension >( origin, cells_number, cells_length )
            , fault_( unit_normal( fault ) )
        {
            find_cut_cells();
            place_ghost_nodes();
        }

        PlanarFaultCutGrid( ComputationGrid< dimension >&& grid,
            const PlanarFault< dimension >& fault )
            : CutGrid< dimension >( std::move( grid ) )
            , fault_( unit_normal( fault ) )
        {
            find_cut_cells();
            place_ghost_nodes();
        }

        // Gives a ghost node to every vertex of an active cut cell, then
        // computes their curvature directions.
        void place_ghost_nodes()
        {
            std::vector< index_t > ghost_vertices;
            for ( index_t flat = 0; flat < this->nb_cells(); ++flat )
            {
                const auto cell = this->cell_indices( flat );
                if ( !cut_cells_[flat] || !this->is_cell_active( cell ) )
                {
                    continue;
                }
                for ( const auto& vertex : this->cell_vertices( cell ) )
                {
                    ghost_vertices.push_back( this->vertex_index( vertex ) );
                }
            }
            std::sort( ghost_vertices.begin(), ghost_vertices.end() );
            ghost_vertices.erase(
                std::unique( ghost_vertices.begin(), ghost_vertices.end() ),
                ghost_vertices.end() );
            ghost_of_vertex_.clear();
            ghost_vertices_.clear();
            for ( const auto flat : ghost_vertices )
            {
                ghost_of_vertex_.emplace(
                    flat, static_cast< index_t >( ghost_vertices_.size() ) );
                ghost_vertices_.push_back( this->vertex_indices( flat ) );
            }
            this->set_nb_ghost_nodes(
                static_cast< index_t >( ghost_vertices_.size() ) );
            this->compute_ghost_nodes_derivatives();
        }

        // Distance to the fault's plane, negative on side 0.
        [[nodiscard]] double signed_distance(
            const Point< dimension >& point ) const
        {
            return fault_.normal.dot(
                Vector< dimension > { fault_.point, point } );
        }

        [[nodiscard]] index_t side( const Point< dimension >& point ) const
        {
            return signed_distance( point ) < 0. ? 0 : 1;
        }

        [[nodiscard]] index_t vertex_side( const VertexIndices& vertex ) const
        {
            return side( this->grid_point( vertex ) );
        }

        // A cell one past the last along an axis (asked for by the stencils
        // of upper border vertices) answers like the last cell there, whose
        // face holds the corners asked for: stencils along the upper border
        // then see the cut too.
        [[nodiscard]] bool is_cell_cut( const CellIndices& cell ) const override
        {
            // Asked once or twice per stencil node: kept free of virtual
            // calls.
            index_t flat { 0 };
            index_t stride { 1 };
            for ( local_index_t axis = 0; axis < dimension; ++axis )
            {
                flat
                    += std::min( cell[axis], cells_number_[axis] - 1 ) * stride;
                stride *= cells_number_[axis];
            }
            return cut_cells_[flat];
        }

        [[nodiscard]] index_t nb_cell_duplicates(
            const CellIndices& cell ) const override
        {
            return is_cell_cut( cell ) ? 2 : 1;
        }

        [[nodiscard]] bool is_cell_duplicate_active(
            const CellIndices& cell, index_t duplicate ) const override
        {
            return duplicate < nb_cell_duplicates( cell );
        }

        [[nodiscard]] std::optional< index_t >
        value_node_from_cell_duplicate_vertex( const CellIndices& cell,
            local_index_t local_vertex, index_t duplicate ) const override
        {
            const auto vertex = this->cell_vertex_indices( cell, local_vertex );
            if ( !is_cell_cut( cell ) )
            {
                if ( duplicate != 0 )
                {
                    return std::nullopt;
                }
                return this->value_node_from_grid_vertex_indices( vertex );
            }
            if ( duplicate > 1 )
            {
                return std::nullopt;
            }
            if ( vertex_side( vertex ) == duplicate )
            {
                return this->value_node_from_grid_vertex_indices( vertex );
            }
            const auto ghost
                = ghost_of_vertex_.find( this->vertex_index( vertex ) );
            if ( ghost == ghost_of_vertex_.end() )
            {
                return std::nullopt;
            }
            return nb_regular_nodes() + ghost->second;
        }

        [[nodiscard]] index_t cell_duplicate_from_cell_vertex(
            const CellIndices& cell, local_index_t local_vertex ) const override
        {
            if ( !is_cell_cut( cell ) )
            {
                return 0;
            }
            return vertex_side(
                this->cell_vertex_indices( cell, local_vertex ) );
        }

        [[nodiscard]] CellDuplicates cell_duplicates_containing_point(
            const CellIndices& cell,
            const Point< dimension >& point ) const override
        {
            if ( !is_cell_cut( cell ) )
            {
                return { 0 };
            }
            return { side( point ) };
        }

        // Throws std::out_of_range for an id that is no ghost node.
        [[nodiscard]] VertexIndices grid_vertex_indices_from_ghost_node(
            index_t ghost ) const override
        {
            return ghost_vertices_.at( ghost - nb_regular_nodes() );
        }

        [[nodiscard]] std::optional< index_t > cell_duplicate_from_ghost_node(
            index_t ghost, const CellIndices& cell ) const override
        {
            const auto vertex = grid_vertex_indices_from_ghost_node( ghost );
            if ( !is_cell_cut( cell )
                || this->cell_local_vertex( cell, vertex ) == NO_LID )
            {
                return std::nullopt;
            }
            return 1 - vertex_side( vertex );
        }

    private:
        static PlanarFault< dimension > unit_normal(
            PlanarFault< dimension > fault )
        {
            fault.normal = fault.normal.normalize();
            return fault;
        }

        [[nodiscard]] index_t nb_regular_nodes() const
        {
            return this->ComputationGrid< dimension >::nb_value_nodes();
        }

        // Geometry only: whether a cut cell takes part in the computation is
        // decided when ghosts are placed.
        void find_cut_cells()
        {
            for ( local_index_t axis = 0; axis < dimension; ++axis )
            {
                cells_number_[axis] = this->nb_cells_in_direction( axis );
            }
            cut_cells_.assign( this->nb_cells(), false );
            const auto extent2 = fault_.extent * fault_.extent;
            for ( index_t flat = 0; flat < this->nb_cells(); ++flat )
            {
                const auto cell = this->cell_indices( flat );
                bool has_side[2] { false, false };
                for ( const auto& vertex : this->cell_vertices( cell ) )
                {
                    has_side[vertex_side( vertex )] = true;
                }
                if ( !has_side[0] || !has_side[1] )
                {
                    continue;
                }
                const Vector< dimension > from_point { fault_.point,
                    this->cell_barycenter( cell ) };
                cut_cells_[flat] = from_point.length2() <= extent2;
            }
        }

        PlanarFault< dimension > fault_;
        std::array< index_t, dimension > cells_number_;
        // Per cell, in the grid's flat order (axis 0 fastest).
        std::vector< bool > cut_cells_;
        // Flat grid vertex -> ghost number (counted from 0).
        absl::flat_hash_map< index_t, index_t > ghost_of_vertex_;
        std::vector< VertexIndices > ghost_vertices_;
    };
} // namespace quarn
