/*
 * Exposes the tangential data manager to Python in two and three dimensions, one class each.
 * Index-taking methods run a per-method checker that compares the index with nb_tangential_data
 * and names the failing call as Class.method before the manager is reached. Positions and
 * directions are returned as new Point and Vector objects, while the tangential point set is
 * returned by reference and keeps its manager alive while Python holds it.
 */
#include <string>

#include <pybind11/pybind11.h>

#include <corvane/basic/concatenate.hpp>
#include <corvane/python/python_binding.hpp>

#include <quarn/numerics/scalar_function/tangential_data_manager.hpp>

#include "bindings.hpp"

namespace py = pybind11;

namespace
{
    using quarn::index_t;

    template < index_t dimension >
    void bind_tangential_data_manager_class( py::module_& module )
    {
        using Manager = quarn::TangentialDataManager< dimension >;
        const auto name = quarn::detail::python_class_name< dimension >(
            "TangentialDataManager" );
        // The returned checker copies its operation string into itself, so the reference to name
        // is used only while the class is being defined.
        const auto checked = [&name]( std::string_view method )
        {
            return [operation = quarn::concatenate( name, ".", method )](
                       const Manager& manager, index_t index )
            {
                quarn::detail::check_index( index, manager.nb_tangential_data(),
                    operation, "tangential data" );
            };
        };
        py::class_< Manager >( module, name.c_str() )
            .def( py::init<>() )
            .def( "add_tangential_data", &Manager::add_tangential_data )
            .def( "remove_tangential_data",
                [check = checked( "remove_tangential_data" )](
                    Manager& manager, index_t index )
                {
                    // Checking first keeps an out-of-range index away from remove_tangential_data.
                    check( manager, index );
                    manager.remove_tangential_data( index );
                } )
            .def( "nb_tangential_data", &Manager::nb_tangential_data )
            .def( "tangential_data_position",
                [check = checked( "tangential_data_position" )](
                    const Manager& manager, index_t index )
                {
                    check( manager, index );
                    return quarn::Point< dimension > {
                        manager.tangential_data_position( index )
                    };
                } )
            .def( "tangential_data_direction",
                [check = checked( "tangential_data_direction" )](
                    const Manager& manager, index_t index )
                {
                    check( manager, index );
                    // A Vector built from the result is returned by value, so Python's object does
                    // not change when the manager's data does.
                    return quarn::Vector< dimension > {
                        manager.tangential_data_direction( index )
                    };
                } )
            .def( "tangential_data_weight",
                [check = checked( "tangential_data_weight" )](
                    const Manager& manager, index_t index )
                {
                    check( manager, index );
                    // The weight is returned as the manager gives it, after the same index check.
                    return manager.tangential_data_weight( index );
                } )
            // The one Python name of the tangential point set; the library
            // calls it tangential_data_points.
            .def( "tangential_tangential_datas",
                &Manager::tangential_data_points,
                py::return_value_policy::reference_internal );
    }
} // namespace

namespace quarn::detail
{
    // Both dimensions are registered, so Python sees two classes.
    void bind_tangential_data_manager( py::module_& module )
    {
        bind_tangential_data_manager_class< 2 >( module );
        bind_tangential_data_manager_class< 3 >( module );
    }
} // namespace quarn::detail
