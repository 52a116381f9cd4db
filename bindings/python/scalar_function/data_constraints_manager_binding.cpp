/*
 * Registers the 2D and 3D DataConstraintsManager with the Python bindings of all three data
 * managers as bases. Python therefore gets their methods through inheritance, and only a default
 * constructor and data_bounding_box are added here. pybind11 needs the base classes registered
 * before this one.
 */
#include <pybind11/pybind11.h>

#include <corvane/python/python_binding.hpp>

#include <quarn/numerics/scalar_function/data_constraints_manager.hpp>

#include "bindings.hpp"

namespace
{
    // Every member of the three managers comes through the Python bases.
    template < quarn::index_t dimension >
    void bind_data_constraints_manager_class( pybind11::module_& module )
    {
        using Manager = quarn::DataConstraintsManager< dimension >;
        // The same base name is given to both dimensions.
        const auto name = quarn::detail::python_class_name< dimension >(
            "DataConstraintsManager" );
        pybind11::class_< Manager, quarn::DataPointsManager< dimension >,
            quarn::GradientDataManager< dimension >,
            quarn::TangentialDataManager< dimension > >( module, name.c_str() )
            .def( pybind11::init<>() )
            .def( "data_bounding_box", &Manager::data_bounding_box );
    }
} // namespace

namespace quarn::detail
{
    // The 2D class is bound first, then the 3D class.
    void bind_data_constraints_manager( pybind11::module_& module )
    {
        bind_data_constraints_manager_class< 2 >( module );
        bind_data_constraints_manager_class< 3 >( module );
    }
} // namespace quarn::detail
