#include <string_view>

#include <pybind11/pybind11.h>

#include <corvane/python/python_binding.hpp>

#include <quarn/numerics/scalar_function/fdm_curvature_minimization.hpp>

#include "bindings.hpp"

namespace
{
    // The solver keeps plain references to its grid and its data; the
    // Python solver keeps both Python objects alive, so that a script that
    // drops them first cannot make it read freed memory.
    template < quarn::index_t dimension >
    void bind_fdm_curvature_minimization_class( pybind11::module_& module )
    {
        using Solver = quarn::FDMCurvatureMinimization< dimension >;
        const auto name = quarn::detail::python_class_name< dimension >(
            "FDMCurvatureMinimization" );
        pybind11::class_< Solver >( module, name.c_str() )
            .def( pybind11::init< quarn::ComputationGrid< dimension >&,
                      const quarn::DataConstraintsManager< dimension >& >(),
                pybind11::keep_alive< 1, 2 >(), pybind11::keep_alive< 1, 3 >() )
            .def( "use_scalar_function_preconditioning",
                &Solver::use_scalar_function_preconditioning )
            .def( "set_orientation_data_used",
                &Solver::set_orientation_data_used )
            .def( "set_smoothing_factor",
                pybind11::overload_cast< double >(
                    &Solver::set_smoothing_factor ) )
            // One name per signature keeps the Python signatures plain.
            .def( "set_automatic_smoothing_factor",
                []( Solver& solver ) {
                    solver.set_smoothing_factor(
                        quarn::SmoothingChoice::automatic );
                } )
            .def( "smoothing_factor", &Solver::smoothing_factor )
            .def( "set_curvature_weighting", &Solver::set_curvature_weighting )
            .def( "set_gradient_magnitude_used",
                &Solver::set_gradient_magnitude_used )
            .def( "compute_scalar_function", &Solver::compute_scalar_function );
    }
} // namespace

namespace quarn::detail
{
    void bind_fdm_curvature_minimization( pybind11::module_& module )
    {
        pybind11::enum_< CurvatureWeighting >( module, "CurvatureWeighting" )
            .value( "equation_count", CurvatureWeighting::equation_count )
            .value( "unit_free", CurvatureWeighting::unit_free );
        bind_fdm_curvature_minimization_class< 2 >( module );
        bind_fdm_curvature_minimization_class< 3 >( module );
    }
} // namespace quarn::detail
