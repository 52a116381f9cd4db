/*
 * Exposes the gradient data manager to Python in two and three dimensions, one class per dimension
 * under a name built by python_class_name. Every method that takes an index first runs a checker
 * made for that method, which tests the index against nb_gradient_data and reports failures under
 * the name Class.method; only then is the manager called. Positions and values come back as new
 * Point and Vector objects, while the point set is returned by reference and keeps its manager
 * alive.
 */
#include <string>

#include <pybind11/pybind11.h>

#include <corvane/basic/concatenate.hpp>
#include <corvane/python/python_binding.hpp>

#include <quarn/numerics/scalar_function/gradient_data_manager.hpp>

#include "bindings.hpp"

namespace py = pybind11;

namespace
{
    using quarn::index_t;

    template < index_t dimension >
    void bind_gradient_data_manager_class( py::module_& module )
    {
        using Manager = quarn::GradientDataManager< dimension >;
        const auto name = quarn::detail::python_class_name< dimension >(
            "GradientDataManager" );
        // The lambda uses its reference to name only while the class is being defined; each
        // checker it returns owns its own operation string, so that checker stays valid after this
        // function returns.
        const auto checked = [&name]( std::string_view method )
        {
            return [operation = quarn::concatenate( name, ".", method )](
                       const Manager& manager, index_t index )
            {
                quarn::detail::check_index( index, manager.nb_gradient_data(),
                    operation, "gradient data" );
            };
        };
        py::class_< Manager >( module, name.c_str() )
            .def( py::init<>() )
            .def( "add_gradient_data", &Manager::add_gradient_data )
            .def( "remove_gradient_data",
                [check = checked( "remove_gradient_data" )](
                    Manager& manager, index_t index )
                {
                    // The check runs before removal so that an out-of-range index goes to
                    // check_index rather than into the manager.
                    check( manager, index );
                    manager.remove_gradient_data( index );
                } )
            .def( "nb_gradient_data", &Manager::nb_gradient_data )
            .def( "gradient_data_position",
                [check = checked( "gradient_data_position" )](
                    const Manager& manager, index_t index )
                {
                    check( manager, index );
                    // Building a Point from the result gives Python an object of its own, not one
                    // that refers into the manager.
                    return quarn::Point< dimension > {
                        manager.gradient_data_position( index )
                    };
                } )
            .def( "gradient_data_value",
                [check = checked( "gradient_data_value" )](
                    const Manager& manager, index_t index )
                {
                    check( manager, index );
                    return quarn::Vector< dimension > {
                        manager.gradient_data_value( index )
                    };
                } )
            .def( "gradient_data_weight",
                [check = checked( "gradient_data_weight" )](
                    const Manager& manager, index_t index )
                {
                    check( manager, index );
                    return manager.gradient_data_weight( index );
                } )
            .def( "gradient_data_points", &Manager::gradient_data_points,
                py::return_value_policy::reference_internal );
    }
} // namespace

namespace quarn::detail
{
    void bind_gradient_data_manager( py::module_& module )
    {
        bind_gradient_data_manager_class< 2 >( module );
        bind_gradient_data_manager_class< 3 >( module );
    }
} // namespace quarn::detail
