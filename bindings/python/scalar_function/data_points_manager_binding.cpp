/*
 * Binds DataPointsManager for 2D and 3D. Methods that take no index are bound directly. Each
 * method that takes an index is wrapped in a lambda that first runs check_index against
 * nb_data_points and only then calls the manager. data_points hands out the manager's own set,
 * with pybind11 tying its lifetime to the manager.
 */
#include <string>

#include <pybind11/pybind11.h>

#include <corvane/basic/concatenate.hpp>
#include <corvane/python/python_binding.hpp>

#include <quarn/numerics/scalar_function/data_points_manager.hpp>

#include "bindings.hpp"

namespace py = pybind11;

namespace
{
    using quarn::index_t;

    template < index_t dimension >
    void bind_data_points_manager_class( py::module_& module )
    {
        using Manager = quarn::DataPointsManager< dimension >;
        // The same name serves as the Python class name and as the prefix of each checked
        // operation's label.
        const auto name = quarn::detail::python_class_name< dimension >(
            "DataPointsManager" );
        // Each index-taking method checks its index against the number of
        // value points before the library sees it.
        const auto checked = [&name]( std::string_view method )
        {
            // The label, such as name + ".remove_data_point", is built once at binding time and
            // captured by value. The returned lambda therefore does not depend on name, which
            // checked captures by reference only while binding runs.
            return [operation = quarn::concatenate( name, ".", method )](
                       const Manager& manager, index_t index )
            {
                // The count is read at call time, so it reflects any additions or removals made
                // since binding.
                quarn::detail::check_index( index, manager.nb_data_points(),
                    operation, "value points" );
            };
        };
        // add_data_point takes no index, so it needs no check.
        py::class_< Manager >( module, name.c_str() )
            .def( py::init<>() )
            .def( "add_data_point", &Manager::add_data_point )
            .def( "remove_data_point",
                [check = checked( "remove_data_point" )](
                    Manager& manager, index_t index )
                {
                    check( manager, index );
                    // The index is checked against the count before removal.
                    manager.remove_data_point( index );
                } )
            .def( "change_data_point_value",
                [check = checked( "change_data_point_value" )](
                    Manager& manager, index_t index, double value )
                {
                    check( manager, index );
                    manager.change_data_point_value( index, value );
                } )
            .def( "change_data_point_weight",
                [check = checked( "change_data_point_weight" )](
                    Manager& manager, index_t index, double weight )
                {
                    check( manager, index );
                    manager.change_data_point_weight( index, weight );
                } )
            .def( "nb_data_points", &Manager::nb_data_points )
            .def( "data_points_mean_value", &Manager::data_points_mean_value )
            .def( "data_point_position",
                [check = checked( "data_point_position" )](
                    const Manager& manager, index_t index )
                {
                    check( manager, index );
                    // Returns a new Point by value, so Python holds its own point rather than a
                    // reference into the manager, unlike data_points below.
                    return quarn::Point< dimension > {
                        manager.data_point_position( index )
                    };
                } )
            .def( "data_point_value",
                [check = checked( "data_point_value" )](
                    const Manager& manager, index_t index )
                {
                    check( manager, index );
                    return manager.data_point_value( index );
                } )
            .def( "data_point_weight",
                [check = checked( "data_point_weight" )](
                    const Manager& manager, index_t index )
                {
                    check( manager, index );
                    return manager.data_point_weight( index );
                } )
            // The manager's own point set; it keeps the manager alive.
            .def( "data_points", &Manager::data_points,
                py::return_value_policy::reference_internal );
    }
} // namespace

namespace quarn::detail
{
    // The 2D class is bound first, then the 3D class.
    void bind_data_points_manager( py::module_& module )
    {
        bind_data_points_manager_class< 2 >( module );
        bind_data_points_manager_class< 3 >( module );
    }
} // namespace quarn::detail
