#include <quarn/numerics/scalar_function/fdm_curvature_minimization_impl.hpp>

#include <cmath>

namespace
{
    // Puts the factors that cross-validation chose on 2D test data between
    // 0.01 (dense picks on horizons) and 0.1 (sparse points of a smooth
    // function), where the equation-count weighting's factors are used.
    constexpr double UNIT_FREE_SCALE = 1e-3;
} // namespace

namespace quarn::internal
{
    // A curvature row is node weight × the second derivative along its
    // direction, so its squares sum to weight² / cell size × the integral of
    // the squared curvature. Asking for
    //     sum of squared weights × mean squared curvature × extent⁴,
    // the misfit of the mean point against the curvature of a function over
    // the grid's extent, gives a weight in which the unit of length, the
    // resolution and the value range (in both terms) cancel.
    template < index_t dimension >
    double extent_length( const Grid< dimension >& grid )
    {
        return std::pow(
            static_cast< double >( grid.nb_cells() ) * grid.cell_size(),
            1. / static_cast< double >( dimension ) );
    }

    template < index_t dimension >
    double unit_free_curvature_weight(
        const Grid< dimension >& grid, double sum_squared_weights )
    {
        const auto cell_size = grid.cell_size();
        const auto extent = extent_length( grid );
        // Without weighted points the curvature alone decides: any positive
        // weight gives the same function.
        const auto weights
            = sum_squared_weights > 0. ? sum_squared_weights : 1.;
        return UNIT_FREE_SCALE * std::sqrt( weights * cell_size )
            * std::pow( extent, 2. - 0.5 * dimension );
    }

    template double extent_length< 2 >( const Grid< 2 >& );
    template double extent_length< 3 >( const Grid< 3 >& );
    template double unit_free_curvature_weight< 2 >( const Grid< 2 >&, double );
    template double unit_free_curvature_weight< 3 >( const Grid< 3 >&, double );
} // namespace quarn::internal
