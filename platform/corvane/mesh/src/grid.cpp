/*
 * Implements a regular axis-aligned grid of cells in 2D and 3D. A private Impl holds the validated
 * origin, the per-axis cell counts and lengths, the cell size, and a coordinate system whose axes
 * are one cell long; index arithmetic is handed to GridIndexing. Point queries convert a point to
 * grid coordinates, which count cells from the origin along each axis, and accept values within a
 * small tolerance of the grid's ends. Stepping to a neighbour returns nullopt past either end
 * instead of wrapping. A bad definition throws CorvaneException during construction, so every
 * built grid has at least one cell per axis, finite positive lengths and a finite origin.
 */
#include <corvane/mesh/grid.hpp>

#include <cmath>
#include <cstdint>

#include <corvane/basic/corvane_exception.hpp>
#include <corvane/mesh/grid_indexing.hpp>

namespace quarn
{
    namespace
    {
        // Points this close to a cell face (in grid units, i.e. fractions of
        // a cell) count as on it, so that a point computed to lie on a shared
        // face is found in the cells on both sides.
        constexpr double GRID_COORDINATE_TOLERANCE = 1e-9;

        // One step along an axis, if it stays below `count` (or above 0).
        template < typename Indices >
        std::optional< Indices > step_forward(
            const Indices& indices, local_index_t axis, index_t count )
        {
            // count is the number of positions on the axis, so index count - 1 is the last one;
            // with 4 vertices, index 3 has no next vertex.
            if ( indices[axis] + 1 >= count )
            {
                return std::nullopt;
            }
            auto next = indices;
            next[axis]++;
            return next;
        }

        template < typename Indices >
        std::optional< Indices > step_backward(
            const Indices& indices, local_index_t axis )
        {
            // Index 0 has no predecessor, and the check keeps the decrement from going below zero.
            if ( indices[axis] == 0 )
            {
                return std::nullopt;
            }
            auto previous = indices;
            previous[axis]--;
            return previous;
        }

        template < index_t dimension >
        void check_grid_definition(
            const std::array< index_t, dimension >& cells_number,
            const std::array< double, dimension >& cells_length )
        {
            // The product is counted in 64 bits and checked after each axis, so it stays exact
            // until the NO_ID test; 3 by 4 cells give 4 * 5 = 20 vertices.
            std::uint64_t nb_vertices { 1 };
            for ( local_index_t axis = 0; axis < dimension; axis++ )
            {
                if ( cells_number[axis] == 0 )
                {
                    throw CorvaneException { "[Grid] The number of cells "
                                             "along axis ",
                        axis, " must be positive" };
                }
                const auto length = cells_length[axis];
                // Written as !(length > 0) so that NaN fails along with zero and negative lengths,
                // while isfinite rejects infinities.
                if ( !std::isfinite( length ) || !( length > 0 ) )
                {
                    throw CorvaneException { "[Grid] The cell length along "
                                             "axis ",
                        axis, " must be positive and finite (got ", length,
                        ")" };
                }
                // A grid has one more vertex than cells along each axis.
                nb_vertices *= std::uint64_t { cells_number[axis] } + 1;
                // NO_ID stays free to mean "no vertex".
                if ( nb_vertices > NO_ID )
                {
                    throw CorvaneException { "[Grid] Too many grid vertices: "
                                             "flat indices must fit in 32 "
                                             "bits" };
                }
            }
        }

        // Axis a is the cell edge along a, so that grid coordinates count
        // cells.
        template < index_t dimension >
        CoordinateSystem< dimension > checked_grid_axes(
            const Point< dimension >& origin,
            const std::array< index_t, dimension >& cells_number,
            const std::array< double, dimension >& cells_length )
        {
            // The cell definition is checked before the origin, so a grid that is bad in both ways
            // reports the cell problem.
            check_grid_definition< dimension >( cells_number, cells_length );
            for ( local_index_t axis = 0; axis < dimension; axis++ )
            {
                if ( !std::isfinite( origin.value( axis ) ) )
                {
                    throw CorvaneException { "[Grid] The origin must be "
                                             "finite (got ",
                        origin.value( axis ), " along axis ", axis, ")" };
                }
            }
            std::array< Vector< dimension >, dimension > directions;
            for ( local_index_t axis = 0; axis < dimension; axis++ )
            {
                // Direction axis gets the cell length as its only set component, in its own axis.
                directions[axis].set_value( axis, cells_length[axis] );
            }
            return { directions, origin };
        }
    } // namespace

    template < index_t dimension >
    class Grid< dimension >::Impl
    {
    public:
        Impl( const Point< dimension >& origin,
            const std::array< index_t, dimension >& cells_number,
            const std::array< double, dimension >& cells_length )
            : coordinate_system_( checked_grid_axes< dimension >(
                origin, cells_number, cells_length ) )
            , indexing_( cells_number )
            , cells_length_( cells_length )
            , origin_( origin )
        {
            for ( local_index_t axis = 0; axis < dimension; axis++ )
            {
                // cell_size_ is the product of the cell lengths, which is the cell area in 2D or
                // the cell volume in 3D; lengths 2 and 0.5 give 1.
                cell_size_ *= cells_length_[axis];
            }
        }

        [[nodiscard]] double grid_coordinate(
            const Point< dimension >& point, local_index_t axis ) const
        {
            // The grid coordinate is 0 at the origin and 1 one cell further on; with origin 1,
            // length 0.5 and value 2.25 it is 2.5, the middle of cell 2.
            return ( point.value( axis ) - origin_.value( axis ) )
                / cells_length_[axis];
        }

        // Accepts coordinates from 0 up to the cell count, which is the position of the grid's
        // last vertex, widened by the tolerance at both ends.
        [[nodiscard]] bool coordinate_inside(
            double coordinate, local_index_t axis ) const
        {
            // Written so that NaN is outside.
            return coordinate >= -GRID_COORDINATE_TOLERANCE
                && coordinate
                <= indexing_.cells_number()[axis] + GRID_COORDINATE_TOLERANCE;
        }

        // Built first: it checks the definition the indexing relies on.
        CoordinateSystem< dimension > coordinate_system_;
        GridIndexing< dimension > indexing_;
        std::array< double, dimension > cells_length_;
        // Starts at 1 so the constructor can multiply in the length of each axis.
        double cell_size_ { 1 };
        Point< dimension > origin_;
    };

    // All validation happens while Impl is built, so a bad definition throws before any Grid
    // exists.
    template < index_t dimension >
    Grid< dimension >::Grid( const Point< dimension >& origin,
        const std::array< index_t, dimension >& cells_number,
        const std::array< double, dimension >& cells_length )
        : impl_ { std::make_unique< Impl >(
            origin, cells_number, cells_length ) }
    {
    }

    template < index_t dimension >
    Grid< dimension >::Grid( Grid&& ) noexcept = default;

    template < index_t dimension >
    Grid< dimension >& Grid< dimension >::operator=(
        Grid&& ) noexcept = default;

    template < index_t dimension >
    Grid< dimension >::~Grid() = default;

    template < index_t dimension >
    index_t Grid< dimension >::cell_index( const CellIndices& cell ) const
    {
        return impl_->indexing_.cell_index( cell );
    }

    template < index_t dimension >
    auto Grid< dimension >::cell_indices( index_t index ) const -> CellIndices
    {
        return impl_->indexing_.cell_indices( index );
    }

    template < index_t dimension >
    index_t Grid< dimension >::vertex_index( const VertexIndices& vertex ) const
    {
        return impl_->indexing_.vertex_index( vertex );
    }

    template < index_t dimension >
    auto Grid< dimension >::vertex_indices( index_t index ) const
        -> VertexIndices
    {
        return impl_->indexing_.vertex_indices( index );
    }

    template < index_t dimension >
    index_t Grid< dimension >::nb_cells() const
    {
        return impl_->indexing_.nb_cells();
    }

    template < index_t dimension >
    index_t Grid< dimension >::nb_cells_in_direction( local_index_t axis ) const
    {
        return impl_->indexing_.cells_number()[axis];
    }

    template < index_t dimension >
    index_t Grid< dimension >::nb_grid_vertices() const
    {
        return impl_->indexing_.nb_vertices();
    }

    template < index_t dimension >
    index_t Grid< dimension >::nb_vertices_in_direction(
        local_index_t axis ) const
    {
        return impl_->indexing_.vertices_number()[axis];
    }

    template < index_t dimension >
    auto Grid< dimension >::next_vertex( const VertexIndices& vertex,
        local_index_t axis ) const -> std::optional< VertexIndices >
    {
        // Vertices run from 0 to the cell count, so the bound is the number of vertices on the
        // axis.
        return step_forward(
            vertex, axis, impl_->indexing_.vertices_number()[axis] );
    }

    template < index_t dimension >
    auto Grid< dimension >::previous_vertex( const VertexIndices& vertex,
        local_index_t axis ) const -> std::optional< VertexIndices >
    {
        return step_backward( vertex, axis );
    }

    template < index_t dimension >
    auto Grid< dimension >::next_cell( const CellIndices& cell,
        local_index_t axis ) const -> std::optional< CellIndices >
    {
        // Cells stop one short of the last vertex; 4 cells give cell indices 0 to 3.
        return step_forward(
            cell, axis, impl_->indexing_.cells_number()[axis] );
    }

    template < index_t dimension >
    auto Grid< dimension >::previous_cell( const CellIndices& cell,
        local_index_t axis ) const -> std::optional< CellIndices >
    {
        return step_backward( cell, axis );
    }

    template < index_t dimension >
    bool Grid< dimension >::is_vertex_on_border(
        const VertexIndices& vertex ) const
    {
        return impl_->indexing_.is_vertex_on_border( vertex );
    }

    template < index_t dimension >
    bool Grid< dimension >::is_cell_on_border( const CellIndices& cell ) const
    {
        return impl_->indexing_.is_cell_on_border( cell );
    }

    template < index_t dimension >
    auto Grid< dimension >::cell_vertices( const CellIndices& cell ) const
        -> CellVertices
    {
        // All NB_CELL_VERTICES corners are filled through the static indexing helper, in its local
        // order.
        CellVertices vertices;
        for ( local_index_t local = 0; local < NB_CELL_VERTICES; local++ )
        {
            vertices[local]
                = GridIndexing< dimension >::cell_vertex_indices( cell, local );
        }
        return vertices;
    }

    template < index_t dimension >
    auto Grid< dimension >::cell_vertex_indices( const CellIndices& cell,
        local_index_t local_vertex ) const -> VertexIndices
    {
        return GridIndexing< dimension >::cell_vertex_indices(
            cell, local_vertex );
    }

    template < index_t dimension >
    local_index_t Grid< dimension >::cell_local_vertex(
        const CellIndices& cell, const VertexIndices& vertex ) const
    {
        return GridIndexing< dimension >::cell_local_vertex( cell, vertex );
    }

    template < index_t dimension >
    auto Grid< dimension >::cells_around( const VertexIndices& vertex ) const
        -> CellsAroundVertex
    {
        CellsAroundVertex cells;
        // for_each_cell_around also passes each cell's flat index, which is not needed here.
        impl_->indexing_.for_each_cell_around( vertex,
            [&cells]( const CellIndices& cell, index_t /*flat*/ )
            { cells.push_back( cell ); } );
        return cells;
    }

    template < index_t dimension >
    const Point< dimension >& Grid< dimension >::origin() const
    {
        return impl_->origin_;
    }

    template < index_t dimension >
    double Grid< dimension >::cell_length_in_direction(
        local_index_t axis ) const
    {
        return impl_->cells_length_[axis];
    }

    template < index_t dimension >
    double Grid< dimension >::cell_size() const
    {
        return impl_->cell_size_;
    }

    template < index_t dimension >
    Point< dimension > Grid< dimension >::grid_point(
        const VertexIndices& vertex ) const
    {
        Point< dimension > point;
        for ( local_index_t axis = 0; axis < dimension; axis++ )
        {
            // A grid vertex lies a whole number of cell lengths from the origin; with origin 1,
            // length 0.5 and index 3 it is at 2.5.
            point.set_value( axis,
                impl_->origin_.value( axis )
                    + vertex[axis] * impl_->cells_length_[axis] );
        }
        return point;
    }

    template < index_t dimension >
    Point< dimension > Grid< dimension >::cell_barycenter(
        const CellIndices& cell ) const
    {
        Point< dimension > point;
        for ( local_index_t axis = 0; axis < dimension; axis++ )
        {
            // The barycenter is half a cell past the cell's lower vertex; cell 2 with length 0.5
            // from origin 1 gives 2.25.
            point.set_value( axis,
                impl_->origin_.value( axis )
                    + ( cell[axis] + 0.5 ) * impl_->cells_length_[axis] );
        }
        return point;
    }

    template < index_t dimension >
    BoundingBox< dimension > Grid< dimension >::grid_bounding_box() const
    {
        // The box spans from the origin to the vertex whose index on every axis equals the cell
        // count, which is the grid's far corner.
        BoundingBox< dimension > box;
        box.add_point( impl_->origin_ );
        VertexIndices last_vertex;
        for ( local_index_t axis = 0; axis < dimension; axis++ )
        {
            last_vertex[axis] = impl_->indexing_.cells_number()[axis];
        }
        box.add_point( grid_point( last_vertex ) );
        return box;
    }

    template < index_t dimension >
    const CoordinateSystem< dimension >&
    Grid< dimension >::grid_coordinate_system() const
    {
        return impl_->coordinate_system_;
    }

    template < index_t dimension >
    bool Grid< dimension >::contains( const Point< dimension >& point ) const
    {
        // A point is contained only when its coordinate on every axis is within the tolerant
        // range, so a NaN coordinate makes the point outside.
        for ( local_index_t axis = 0; axis < dimension; axis++ )
        {
            if ( !impl_->coordinate_inside(
                     impl_->grid_coordinate( point, axis ), axis ) )
            {
                return false;
            }
        }
        return true;
    }

    template < index_t dimension >
    auto Grid< dimension >::cells( const Point< dimension >& point ) const
        -> CellsAroundVertex
    {
        // Per axis, the one cell holding the coordinate, or the two cells
        // sharing the face it lies on (one at the grid's ends).
        std::array< std::array< index_t, 2 >, dimension > candidates;
        std::array< bool, dimension > on_face;
        for ( local_index_t axis = 0; axis < dimension; axis++ )
        {
            const auto coordinate = impl_->grid_coordinate( point, axis );
            if ( !impl_->coordinate_inside( coordinate, axis ) )
            {
                // A point outside on any single axis has no cell at all.
                return {};
            }
            const auto nb = impl_->indexing_.cells_number()[axis];
            const auto nearest = std::round( coordinate );
            // A coordinate within tolerance of a whole number lies on a face between cells, or on
            // the grid's boundary.
            if ( std::fabs( coordinate - nearest )
                <= GRID_COORDINATE_TOLERANCE )
            {
                // fmax keeps the rounded value at zero or above before the cast to index_t; a
                // coordinate such as -1e-10 rounds to -0.
                const auto face
                    = static_cast< index_t >( std::fmax( nearest, 0. ) );
                // Only inner faces have a cell on both sides; faces 0 and nb lie on the grid's
                // boundary.
                on_face[axis] = face > 0 && face < nb;
                // The candidates are the cells below and above the face, clamped at the ends; with
                // nb = 4, face 2 gives cells 1 and 2, face 0 gives 0 and 0, and face 4 gives 3 and
                // 3.
                candidates[axis]
                    = { face == 0 ? 0 : face - 1, face == nb ? nb - 1 : face };
            }
            else
            {
                // Here the coordinate is more than the tolerance away from every whole number, so
                // truncation gives the cell holding it, always below nb; 2.5 falls in cell 2.
                const auto cell = static_cast< index_t >( coordinate );
                on_face[axis] = false;
                candidates[axis] = { cell, cell };
            }
        }
        CellsAroundVertex result;
        // The last axis varies slowest in k, as in flat cell indices.
        for ( local_index_t k = 0; k < NB_CELL_VERTICES; k++ )
        {
            CellIndices cell;
            bool used { true };
            for ( local_index_t axis = 0; axis < dimension; axis++ )
            {
                // Bit axis of k picks the lower (0) or upper (1) candidate on that axis, and an
                // upper pick counts only where that axis is on an inner face. In 2D, with x on an
                // inner face and y not, only k = 0 and k = 1 are used, giving two cells.
                const auto side = ( k >> axis ) & 1u;
                used = used && ( side == 0 || on_face[axis] );
                cell[axis] = candidates[axis][side];
            }
            if ( used )
            {
                // A point inside a cell gets that one cell, and a point on an inner vertex gets
                // all 2^dimension cells around it.
                result.push_back( cell );
            }
        }
        return result;
    }

    template < index_t dimension >
    auto Grid< dimension >::closest_vertex(
        const Point< dimension >& point ) const -> VertexIndices
    {
        VertexIndices vertex;
        for ( local_index_t axis = 0; axis < dimension; axis++ )
        {
            const auto nearest
                = std::round( impl_->grid_coordinate( point, axis ) );
            const auto last = impl_->indexing_.cells_number()[axis];
            // Written as !(nearest > 0) so that a NaN coordinate clamps to vertex 0, like a
            // negative one.
            if ( !( nearest > 0 ) )
            {
                vertex[axis] = 0;
            }
            else if ( nearest >= last )
            {
                // A point past the far end clamps to the last vertex, whose index equals the cell
                // count.
                vertex[axis] = last;
            }
            else
            {
                vertex[axis] = static_cast< index_t >( nearest );
            }
        }
        return vertex;
    }

    // Only 2D and 3D grids are instantiated.
    template class Grid< 2 >;
    template class Grid< 3 >;
} // namespace quarn
