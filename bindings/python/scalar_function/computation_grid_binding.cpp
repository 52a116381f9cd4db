#include <array>

#include <pybind11/pybind11.h>

#include <corvane/python/python_binding.hpp>

#include <quarn/numerics/scalar_function/computation_grid.hpp>

#include "bindings.hpp"

namespace
{
    // Only the constructor: the grid's geometry and attribute managers come
    // from its platform base class, and the node values are read through the
    // grid vertex attribute that the solver writes.
    template < quarn::index_t dimension >
    void bind_computation_grid_class( pybind11::module_& module )
    {
        using Grid = quarn::ComputationGrid< dimension >;
        const auto name = quarn::detail::python_class_name< dimension >(
            "ComputationGrid" );
        pybind11::class_< Grid, quarn::LightRegularGrid< dimension > >(
            module, name.c_str() )
            .def( pybind11::init< const quarn::Point< dimension >&,
                const std::array< quarn::index_t, dimension >&,
                const std::array< double, dimension >& >() );
    }
} // namespace

namespace quarn::detail
{
    void bind_computation_grid( pybind11::module_& module )
    {
        bind_computation_grid_class< 2 >( module );
        bind_computation_grid_class< 3 >( module );
    }
} // namespace quarn::detail
