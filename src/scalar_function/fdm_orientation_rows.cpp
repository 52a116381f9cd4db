// The rows of the gradient and tangential data: derivatives of the same cell
// interpolation that the value rows use, so both kinds of data speak of one
// function.
#include <quarn/numerics/scalar_function/fdm_curvature_minimization_impl.hpp>

#include <array>
#include <cmath>

#include <corvane/basic/logger.hpp>
#include <corvane/geometry/vector.hpp>
#include <quarn/numerics/core/grid_shape_functions.hpp>

#include "value_point_range.hpp"

namespace
{
    // The weight of the row that gives an orientation-only datum its side,
    // relative to its tangent rows: enough to choose the side, too little to
    // impose a gradient magnitude against the value points.
    constexpr double POLARITY_WEIGHT_RATIO = 0.1;
} // namespace

namespace quarn::internal
{
    // Collects, for each given cell, the value nodes at its NB_CELL_VERTICES corners by mapping
    // each corner's grid vertex indices to a node; it takes that node with .value(), so every
    // corner of a given cell must have one.
    template < index_t dimension >
    auto FDMCurvatureMinimizationImpl< dimension >::data_cell_corner_nodes(
        const Point< dimension >&, std::span< const CellIndices > cells ) const
        -> CellCornerNodesList
    {
        CellCornerNodesList result;
        for ( const auto& cell : cells )
        {
            auto& corners = result.emplace_back();
            corners.cell = cell;
            for ( local_index_t k = 0; k < NB_CELL_VERTICES; ++k )
            {
                corners.nodes[k]
                    = grid_
                          .value_node_from_grid_vertex_indices(
                              grid_.cell_vertex_indices( cell, k ) )
                          .value();
            }
        }
        return result;
    }

    // Rows reserved for orientation data: dimension per gradient datum plus one per tangential
    // datum, e.g. 4 gradient and 2 tangential data in 3D give 14. It is an upper bound, since
    // add_orientation_rows writes no rows for skipped data.
    template < index_t dimension >
    index_t
    FDMCurvatureMinimizationImpl< dimension >::nb_orientation_rows() const
    {
        if ( !orientation_data_used_ )
        {
            return 0;
        }
        return dimension * data_constraints_.nb_gradient_data()
            + data_constraints_.nb_tangential_data();
    }

    // Writes one row asking that the derivative of the cell interpolation along direction at
    // position equal rhs, with both sides scaled by weight. It returns false and writes nothing
    // when no active cell contains position, so success depends only on position.
    template < index_t dimension >
    bool
    FDMCurvatureMinimizationImpl< dimension >::add_directional_derivative_row(
        index_t row, const Point< dimension >& position,
        const Vector< dimension >& direction, double weight, double rhs )
    {
        // A position on a shared face, edge or vertex lies in several cells; inactive ones are
        // dropped so only active nodes get coefficients.
        const auto cells = grid_.cells( position );
        absl::InlinedVector< CellIndices, NB_CELL_VERTICES > active_cells;
        for ( const auto& cell : cells )
        {
            if ( grid_.is_cell_active( cell ) )
            {
                active_cells.push_back( cell );
            }
        }
        const auto corners = data_cell_corner_nodes( position, active_cells );
        if ( corners.empty() )
        {
            return false;
        }
        // The direction in grid units: the grid's axes need not be unit or
        // orthogonal.
        const auto& system = grid_.grid_coordinate_system();
        // Shifting the origin by the direction and converting that point turns a point conversion
        // into a vector conversion.
        const auto grid_direction
            = system.coordinates( system.origin() + direction );
        const auto local_point = system.coordinates( position );
        // Each of n active cells gets weight/n, so the row holds the weighted mean of the per-cell
        // derivatives. For example, weight 2 on a face shared by two active cells gives 1 per
        // cell. The right-hand side is not divided, because that mean is what must equal rhs.
        const auto share = weight / static_cast< double >( corners.size() );
        for ( const auto& [cell, nodes] : corners )
        {
            for ( local_index_t k = 0; k < NB_CELL_VERTICES; ++k )
            {
                double derivative { 0. };
                for ( local_index_t axis = 0; axis < dimension; ++axis )
                {
                    // Chain rule: the derivative of shape function k along the direction is the
                    // dot product of its grid-coordinate gradient with the direction's grid
                    // components.
                    derivative += gradient_shape_function_value< dimension >(
                                      cell, k, local_point, axis )
                        * grid_direction.value( axis );
                }
                solver_.add_coefficient( row, nodes[k], derivative * share );
            }
        }
        solver_.add_rhs( row, weight * rhs );
        return true;
    }

    // Builds an orthonormal frame from the gradient and writes rows row through row+dimension-1.
    // The tangent rows ask for zero slope at full weight. The last row asks for a positive slope
    // along the normal. If the first tangent row fails, nothing has been written and false is
    // returned.
    template < index_t dimension >
    bool FDMCurvatureMinimizationImpl< dimension >::add_normal_rows(
        index_t row, const Point< dimension >& position,
        const Vector< dimension >& gradient, double weight, double value_range )
    {
        // The caller has already rejected gradients of zero, infinite or NaN length, so this
        // division is defined.
        const Vector< dimension > normal { gradient / gradient.length() };
        std::array< Vector< dimension >, dimension - 1 > tangents;
        if constexpr ( dimension == 2 )
        {
            // In 2D the tangent is the normal turned a quarter turn: (nx, ny) becomes (-ny, nx),
            // so (1, 0) gives (0, 1).
            tangents[0].set_value( 0, -normal.value( 1 ) );
            tangents[0].set_value( 1, normal.value( 0 ) );
        }
        else
        {
            // The axis least aligned with the normal gives a well-conditioned
            // first tangent.
            local_index_t axis { 0 };
            // Picks the axis of the smallest normal component. The cross product of the unit
            // normal with that axis has length sqrt(1 - n_axis²), which is then largest. For
            // example, normal (0.8, 0.6, 0) picks axis 2 and gives (0.6, -0.8, 0).
            for ( local_index_t other = 1; other < dimension; ++other )
            {
                if ( std::abs( normal.value( other ) )
                    < std::abs( normal.value( axis ) ) )
                {
                    axis = other;
                }
            }
            Vector< dimension > unit;
            unit.set_value( axis, 1. );
            const auto first = normal.cross( unit );
            tangents[0] = first / first.length();
            // The cross product of two orthogonal unit vectors is already a unit vector, so no
            // normalization is needed here.
            tangents[1] = normal.cross( tangents[0] );
        }
        if ( !add_directional_derivative_row(
                 row, position, tangents[0], weight, 0. ) )
        {
            return false;
        }
        // This loop runs only in 3D. Its results are not checked because these rows use the same
        // position as the first row, which succeeded.
        for ( local_index_t tangent = 1; tangent < dimension - 1; ++tangent )
        {
            add_directional_derivative_row(
                row + tangent, position, tangents[tangent], weight, 0. );
        }
        // The target slope spreads the value range over the grid extent, e.g. values spanning 10
        // over an extent of 100 ask for a slope of 0.1 along the normal.
        add_directional_derivative_row( row + dimension - 1, position, normal,
            POLARITY_WEIGHT_RATIO * weight,
            value_range / extent_length( grid_ ) );
        return true;
    }

    // Writes the rows for all gradient data and then for all tangential data, starting at row, and
    // returns the next free row. Without magnitudes, a gradient gives normal-frame rows weighted
    // by extent. With magnitudes, it gives one row per axis weighted by cell length. Each
    // tangential datum gives one zero-slope row.
    template < index_t dimension >
    index_t FDMCurvatureMinimizationImpl< dimension >::add_orientation_rows(
        index_t row )
    {
        // Takes the dimension-th root of cell_size as a length, e.g. 8 in 3D gives 2.
        const auto cell_length = std::pow(
            grid_.cell_size(), 1. / static_cast< double >( dimension ) );
        const auto& data = data_constraints_;
        const auto skipped = [&]( const Point< dimension >& position )
        {
            Logger::trace( "[FDMCurvatureMinimization::Constraints] "
                           "Orientation datum ",
                position.string(), " is not in an active cell of the grid." );
        };
        const auto extent = extent_length( grid_ );
        // With all values equal, the orientations alone give the function its
        // scale.
        const auto range = detail::value_point_range< dimension >( data );
        // A zero or NaN range falls back to 1.
        const auto value_range = range > 0. ? range : 1.;
        for ( index_t datum = 0; datum < data.nb_gradient_data(); ++datum )
        {
            const auto& position = data.gradient_data_position( datum );
            const auto& gradient = data.gradient_data_value( datum );
            if ( !gradient_magnitude_used_ )
            {
                const auto length = gradient.length();
                // The negated comparison also rejects a NaN length.
                if ( !( length > 0. ) || !std::isfinite( length ) )
                {
                    Logger::warn( "[FDMCurvatureMinimization::Constraints] "
                                  "Gradient datum ",
                        position.string(), " has no direction: skipped." );
                    continue;
                }
                if ( add_normal_rows( row, position, gradient,
                         data.gradient_data_weight( datum ) * extent,
                         value_range ) )
                {
                    // Advances only when rows were written, keeping rows contiguous.
                    row += dimension;
                }
                else
                {
                    skipped( position );
                }
                continue;
            }
            const auto weight
                = data.gradient_data_weight( datum ) * cell_length;
            for ( local_index_t axis = 0; axis < dimension; ++axis )
            {
                Vector< dimension > unit;
                unit.set_value( axis, 1. );
                // Success depends only on position, so either the first axis fails and no row is
                // written, or every axis succeeds and row advances by dimension.
                if ( !add_directional_derivative_row(
                         row, position, unit, weight, gradient.value( axis ) ) )
                {
                    skipped( position );
                    break;
                }
                ++row;
            }
        }
        for ( index_t datum = 0; datum < data.nb_tangential_data(); ++datum )
        {
            const auto& position = data.tangential_data_position( datum );
            const auto& direction = data.tangential_data_direction( datum );
            const auto length = direction.length();
            if ( !( length > 0. ) || !std::isfinite( length ) )
            {
                Logger::warn( "[FDMCurvatureMinimization::Constraints] "
                              "Tangential datum ",
                    position.string(), " has no direction: skipped." );
                continue;
            }
            // Normalizing keeps the weight independent of the direction's input length. A zero
            // target keeps the function constant along that direction.
            if ( add_directional_derivative_row( row, position,
                     Vector< dimension > { direction / length },
                     data.tangential_data_weight( datum ) * cell_length, 0. ) )
            {
                ++row;
            }
            else
            {
                skipped( position );
            }
        }
        return row;
    }

// Explicitly instantiates every member of this file for the 2D and 3D implementations.
#define QUARN_INSTANTIATE_ORIENTATION_ROWS( D )                                \
    template auto FDMCurvatureMinimizationImpl< D >::data_cell_corner_nodes(   \
        const Point< D >&, std::span< const CellIndices > )                    \
        const->CellCornerNodesList;                                            \
    template index_t FDMCurvatureMinimizationImpl< D >::nb_orientation_rows()  \
        const;                                                                 \
    template bool                                                              \
    FDMCurvatureMinimizationImpl< D >::add_directional_derivative_row(         \
        index_t, const Point< D >&, const Vector< D >&, double, double );      \
    template bool FDMCurvatureMinimizationImpl< D >::add_normal_rows(          \
        index_t, const Point< D >&, const Vector< D >&, double, double );      \
    template index_t FDMCurvatureMinimizationImpl< D >::add_orientation_rows(  \
        index_t )

    QUARN_INSTANTIATE_ORIENTATION_ROWS( 2 );
    QUARN_INSTANTIATE_ORIENTATION_ROWS( 3 );
#undef QUARN_INSTANTIATE_ORIENTATION_ROWS
} // namespace quarn::internal
