/*
 * Binds Grid and LightRegularGrid in 2 and 3 dimensions to Python. Each Grid method that takes an
 * axis, cell indices, vertex indices or a flat index is wrapped in a lambda that checks every
 * index against the grid's counts before calling the C++ method, which does no checking of its
 * own. A bad index raises IndexError with a message such as "[Grid2D.cell_index] Index 5 is out of
 * range: there are 4 cells along axis 0.". LightRegularGrid is bound as a subclass of Grid, so
 * each Grid class must be registered before it.
 */
#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <corvane/basic/concatenate.hpp>
#include <corvane/mesh/grid.hpp>
#include <corvane/mesh/light_regular_grid.hpp>
#include <corvane/python/python_binding.hpp>

#include "bindings.hpp"

namespace py = pybind11;

namespace
{
    using quarn::Grid;
    using quarn::index_t;
    using quarn::LightRegularGrid;
    using quarn::local_index_t;
    using quarn::Point;

    // Builds "[Grid2D.operation]"-prefixed checks for one bound class.
    template < index_t dimension >
    class GridChecks
    {
    public:
        using GridD = Grid< dimension >;
        using Indices = std::array< index_t, dimension >;

        // The class name, such as "Grid3D", prefixes every operation name built from it.
        explicit GridChecks( std::string class_name )
            : class_name_ { std::move( class_name ) }
        {
        }

        // Called once per method at bind time, so each lambda captures a finished string and does
        // no formatting unless a check fails.
        [[nodiscard]] std::string operation( std::string_view method ) const
        {
            return quarn::concatenate( class_name_, ".", method );
        }

        // Valid axes run from 0 to dimension - 1; local_index_t widens to index_t for the
        // comparison.
        static void axis( local_index_t axis, std::string_view operation )
        {
            quarn::detail::check_index( axis, dimension, operation, "axes" );
        }

        // Checks the axes in order and stops at the first failure. On a grid with 4 by 3 cells,
        // cell {2, 3} passes axis 0 and then fails on axis 1 with "there are 3 cells along axis
        // 1".
        static void cell(
            const GridD& grid, const Indices& cell, std::string_view operation )
        {
            for ( local_index_t axis = 0; axis < dimension; ++axis )
            {
                quarn::detail::check_index( cell[axis],
                    grid.nb_cells_in_direction( axis ), operation,
                    quarn::concatenate( "cells along axis ", axis ) );
            }
        }

        // Same as cell, but against each axis's vertex count.
        static void vertex( const GridD& grid, const Indices& vertex,
            std::string_view operation )
        {
            for ( local_index_t axis = 0; axis < dimension; ++axis )
            {
                quarn::detail::check_index( vertex[axis],
                    grid.nb_vertices_in_direction( axis ), operation,
                    quarn::concatenate( "vertices along axis ", axis ) );
            }
        }

    private:
        // Set only by the constructor and read only by operation.
        std::string class_name_;
    };

    template < index_t dimension >
    void bind_grid_class( py::module_& module )
    {
        using GridD = Grid< dimension >;
        using Indices = std::array< index_t, dimension >;
        using Checks = GridChecks< dimension >;
        const auto name
            = quarn::detail::python_class_name< dimension >( "Grid" );
        // Used only here, to build operation names; the lambdas call the static checks, so they do
        // not keep this object.
        const Checks checks { name };

        py::class_< GridD > grid { module, name.c_str() };
        // The constructor takes a point, one index per axis and one double per axis. Through the
        // fixed-size array casters, a list of the wrong length raises TypeError before this
        // constructor runs.
        grid.def( py::init< const Point< dimension >&, const Indices&,
                      const std::array< double, dimension >& >() )
            .def( "nb_cells", &GridD::nb_cells )
            .def( "nb_grid_vertices", &GridD::nb_grid_vertices )
            .def( "nb_cells_in_direction",
                [op = checks.operation( "nb_cells_in_direction" )](
                    const GridD& self, local_index_t axis )
                {
                    // The axis is checked first, because the count for an axis outside
                    // 0..dimension-1 would be read outside the grid's per-axis data.
                    Checks::axis( axis, op );
                    return self.nb_cells_in_direction( axis );
                } )
            .def( "nb_vertices_in_direction",
                [op = checks.operation( "nb_vertices_in_direction" )](
                    const GridD& self, local_index_t axis )
                {
                    Checks::axis( axis, op );
                    return self.nb_vertices_in_direction( axis );
                } )
            .def( "cell_index",
                [op = checks.operation( "cell_index" )](
                    const GridD& self, const Indices& cell )
                {
                    Checks::cell( self, cell, op );
                    return self.cell_index( cell );
                } )
            .def( "cell_indices",
                [op = checks.operation( "cell_indices" )](
                    const GridD& self, index_t index )
                {
                    // A flat cell index is checked against the total cell count, not a per-axis
                    // count.
                    quarn::detail::check_index(
                        index, self.nb_cells(), op, "cells" );
                    return self.cell_indices( index );
                } )
            .def( "vertex_index",
                [op = checks.operation( "vertex_index" )](
                    const GridD& self, const Indices& vertex )
                {
                    Checks::vertex( self, vertex, op );
                    return self.vertex_index( vertex );
                } )
            .def( "vertex_indices",
                [op = checks.operation( "vertex_indices" )](
                    const GridD& self, index_t index )
                {
                    // A flat vertex index is checked against nb_grid_vertices.
                    quarn::detail::check_index(
                        index, self.nb_grid_vertices(), op, "grid vertices" );
                    return self.vertex_indices( index );
                } )
            .def( "next_vertex",
                [op = checks.operation( "next_vertex" )]( const GridD& self,
                    const Indices& vertex, local_index_t axis )
                {
                    // The vertex is checked before the axis, so when both are bad the vertex error
                    // is the one reported.
                    Checks::vertex( self, vertex, op );
                    Checks::axis( axis, op );
                    return self.next_vertex( vertex, axis );
                } )
            .def( "previous_vertex",
                [op = checks.operation( "previous_vertex" )]( const GridD& self,
                    const Indices& vertex, local_index_t axis )
                {
                    Checks::vertex( self, vertex, op );
                    Checks::axis( axis, op );
                    return self.previous_vertex( vertex, axis );
                } )
            .def( "next_cell",
                [op = checks.operation( "next_cell" )](
                    const GridD& self, const Indices& cell, local_index_t axis )
                {
                    // Only the inputs are checked; what happens at the last cell along an axis is
                    // left to next_cell.
                    Checks::cell( self, cell, op );
                    Checks::axis( axis, op );
                    return self.next_cell( cell, axis );
                } )
            .def( "previous_cell",
                [op = checks.operation( "previous_cell" )](
                    const GridD& self, const Indices& cell, local_index_t axis )
                {
                    Checks::cell( self, cell, op );
                    Checks::axis( axis, op );
                    return self.previous_cell( cell, axis );
                } )
            .def( "is_vertex_on_border",
                [op = checks.operation( "is_vertex_on_border" )](
                    const GridD& self, const Indices& vertex )
                {
                    Checks::vertex( self, vertex, op );
                    return self.is_vertex_on_border( vertex );
                } )
            .def( "is_cell_on_border",
                [op = checks.operation( "is_cell_on_border" )](
                    const GridD& self, const Indices& cell )
                {
                    Checks::cell( self, cell, op );
                    return self.is_cell_on_border( cell );
                } )
            .def( "cell_vertices",
                [op = checks.operation( "cell_vertices" )](
                    const GridD& self, const Indices& cell )
                {
                    Checks::cell( self, cell, op );
                    return self.cell_vertices( cell );
                } )
            .def( "cells_around",
                [op = checks.operation( "cells_around" )](
                    const GridD& self, const Indices& vertex )
                {
                    Checks::vertex( self, vertex, op );
                    // The container returned by cells_around is copied into a vector of index
                    // arrays, which the STL caster turns into a Python list of fixed-size lists.
                    const auto cells = self.cells_around( vertex );
                    return std::vector< Indices >( cells.begin(), cells.end() );
                } )
            .def( "origin", []( const GridD& self ) { return self.origin(); } )
            .def( "cell_length_in_direction",
                [op = checks.operation( "cell_length_in_direction" )](
                    const GridD& self, local_index_t axis )
                {
                    Checks::axis( axis, op );
                    return self.cell_length_in_direction( axis );
                } )
            .def( "cell_size", &GridD::cell_size )
            .def( "grid_point",
                [op = checks.operation( "grid_point" )](
                    const GridD& self, const Indices& vertex )
                {
                    Checks::vertex( self, vertex, op );
                    return self.grid_point( vertex );
                } )
            .def( "cell_barycenter",
                [op = checks.operation( "cell_barycenter" )](
                    const GridD& self, const Indices& cell )
                {
                    Checks::cell( self, cell, op );
                    return self.cell_barycenter( cell );
                } )
            .def( "grid_bounding_box", &GridD::grid_bounding_box )
            .def( "contains", &GridD::contains )
            .def( "cells",
                []( const GridD& self, const Point< dimension >& point )
                {
                    // Takes a point rather than indices, so there is nothing to check; the result
                    // is copied to a vector for conversion, as in cells_around.
                    const auto cells = self.cells( point );
                    return std::vector< Indices >( cells.begin(), cells.end() );
                } )
            .def( "closest_vertex", &GridD::closest_vertex );
    }

    // The attribute managers are handed out by reference and keep the grid
    // alive while Python holds them.
    template < index_t dimension >
    void bind_light_regular_grid_class( py::module_& module )
    {
        using LightGrid = LightRegularGrid< dimension >;
        const auto name = quarn::detail::python_class_name< dimension >(
            "LightRegularGrid" );
        // Naming Grid as the base makes every checked Grid method work on LightRegularGrid
        // instances, and it requires that base to be registered before this line runs.
        py::class_< LightGrid, Grid< dimension > >( module, name.c_str() )
            .def( py::init< const Point< dimension >&,
                const std::array< index_t, dimension >&,
                const std::array< double, dimension >& >() )
            .def( "cell_attribute_manager", &LightGrid::cell_attribute_manager,
                py::return_value_policy::reference_internal )
            .def( "grid_vertex_attribute_manager",
                &LightGrid::grid_vertex_attribute_manager,
                py::return_value_policy::reference_internal );
    }
} // namespace

namespace quarn::detail
{
    void bind_grid( py::module_& module )
    {
        // Grid classes are bound before LightRegularGrid, because pybind11 needs a base class
        // registered before any subclass that names it.
        bind_grid_class< 2 >( module );
        bind_grid_class< 3 >( module );
        bind_light_regular_grid_class< 2 >( module );
        bind_light_regular_grid_class< 3 >( module );
    }
} // namespace quarn::detail
