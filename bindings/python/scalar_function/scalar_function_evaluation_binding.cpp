/*
 * Evaluates the scalar function stored on a 2D or 3D grid at a NumPy array of points and returns
 * NumPy arrays. Points are copied from the (n, D) array into quarn points and evaluated in one
 * call, then the values and gradients are copied back row by row in the same order.
 */
#include <vector>

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <quarn/numerics/scalar_function/scalar_function_evaluation.hpp>

#include "bindings.hpp"

namespace py = pybind11;

namespace
{
    using Points
        = py::array_t< double, py::array::c_style | py::array::forcecast >;

    // (n, D) coordinates in; (n,) values and (n, D) gradients out, NaN where
    // the function has no value.
    template < quarn::index_t dimension >
    py::tuple evaluate_points(
        const quarn::ComputationGrid< dimension >& grid, const Points& points )
    {
        // Both dimensions are registered under one name, so the grid argument picks the overload;
        // this check then refuses points of the wrong width, e.g. shape (4, 3) with a 2D grid
        // raises ValueError.
        if ( points.ndim() != 2 || points.shape( 1 ) != dimension )
        {
            throw py::value_error { "evaluate: expected an array of shape (n, "
                + std::to_string( dimension ) + ") of point coordinates" };
        }
        const auto nb_points = points.shape( 0 );
        // forcecast has already made the data C-ordered doubles and the shape has been checked, so
        // the unchecked view needs no bounds tests.
        const auto coordinates = points.unchecked< 2 >();
        std::vector< quarn::Point< dimension > > positions( nb_points );
        for ( py::ssize_t index = 0; index < nb_points; ++index )
        {
            for ( quarn::local_index_t axis = 0; axis < dimension; ++axis )
            {
                positions[index].set_value( axis, coordinates( index, axis ) );
            }
        }
        const auto samples = quarn::evaluate< dimension >( grid, positions );
        py::array_t< double > values( nb_points );
        py::array_t< double > gradients(
            std::vector< py::ssize_t > { nb_points, dimension } );
        auto value_view = values.mutable_unchecked< 1 >();
        auto gradient_view = gradients.mutable_unchecked< 2 >();
        // With n = 0 neither copying loop runs, and the result has shapes (0,) and (0, D).
        for ( py::ssize_t index = 0; index < nb_points; ++index )
        {
            value_view( index ) = samples.values[index];
            for ( quarn::local_index_t axis = 0; axis < dimension; ++axis )
            {
                gradient_view( index, axis )
                    = samples.gradients[index].value( axis );
            }
        }
        return py::make_tuple( values, gradients );
    }
} // namespace

namespace quarn::detail
{
    void bind_scalar_function_evaluation( py::module_& module )
    {
        constexpr auto DOC
            = "(values, gradients) of the function held by the grid's node "
              "values (as a solver wrote them) at an (n, D) array of points: "
              "arrays of shape (n,) and (n, D), NaN outside the active cells.";
        module.def( "evaluate", &evaluate_points< 2 >, DOC );
        module.def( "evaluate", &evaluate_points< 3 >, DOC );
    }
} // namespace quarn::detail
