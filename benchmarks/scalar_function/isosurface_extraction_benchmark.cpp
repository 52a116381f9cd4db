// Extraction of three iso-surfaces from the node values of a 100^3 grid (a
// fold, f = z + 0.15 sin( 2 pi x ) over the unit cube), on a regular grid
// and on a grid cut by one plane fault; the 2D lines on 1000^2 beside them.
// Wall time, and the CPU time of all threads: on a shared machine the latter
// says more about the work done.
#include <quarn/numerics/scalar_function/isosurface_extraction.hpp>

#include <cmath>
#include <numbers>
#include <vector>

#include <benchmark/benchmark.h>

#include "planar_fault_cut_grid.hpp"

namespace
{
    using quarn::index_t;
    using quarn::Point;

    // The same three values are used for the 3D surfaces and the 2D lines.
    const std::vector< double > ISOVALUES { 0.25, 0.5, 0.75 };

    // Over the unit cube z runs from 0 to 1 and the sine term adds at most ±0.15, so f lies in
    // [-0.15, 1.15]. Each of the values 0.25, 0.5 and 0.75 therefore gives a level set inside the
    // domain.
    double fold( const Point< 3 >& point )
    {
        return point.value( 2 )
            + 0.15 * std::sin( 2. * std::numbers::pi * point.value( 0 ) );
    }

    // The 2D form of the fold, with y taking the role of z.
    double fold( const Point< 2 >& point )
    {
        return point.value( 1 )
            + 0.15 * std::sin( 2. * std::numbers::pi * point.value( 0 ) );
    }

    // The same cell count on every axis.
    template < index_t dimension >
    std::array< index_t, dimension > cells_number( index_t n )
    {
        std::array< index_t, dimension > number;
        number.fill( n );
        return number;
    }

    // With cells of length 1/n, n cells span a length of 1 on each axis.
    template < index_t dimension >
    std::array< double, dimension > cells_length( index_t n )
    {
        std::array< double, dimension > length;
        length.fill( 1. / n );
        return length;
    }

    // Writes the fold only to value nodes 0 to nb_regular_nodes - 1. Each node is mapped to its
    // grid vertex indices and then to a point. The count is passed in so that the cut grid can
    // leave its ghost nodes for the caller to fill.
    template < typename Grid >
    void sample_fold( Grid& grid, index_t nb_regular_nodes )
    {
        grid.set_node_values_attribute_name( "f" );
        for ( index_t node = 0; node < nb_regular_nodes; ++node )
        {
            grid.set_node_value( node,
                fold( grid.grid_point(
                    grid.grid_vertex_indices_from_value_node( node ) ) ) );
        }
    }

    // The requires-expression picks polygons for surface meshes and edges for line meshes. The
    // result is a double so it can be stored directly as a counter.
    template < typename Mesh >
    double nb_elements( const Mesh& mesh )
    {
        if constexpr ( requires { mesh.nb_polygons(); } )
        {
            return mesh.nb_polygons();
        }
        else
        {
            return mesh.nb_edges();
        }
    }

    // The return type differs by dimension, so if constexpr keeps each branch from being
    // instantiated for the other dimension.
    template < index_t dimension >
    auto extract( const quarn::ComputationGrid< dimension >& grid )
    {
        if constexpr ( dimension == 3 )
        {
            return quarn::extract_isosurfaces( grid, ISOVALUES );
        }
        else
        {
            return quarn::extract_isolines( grid, ISOVALUES );
        }
    }

    // Extraction is the only work inside the timed loop. elements is reset on each iteration, so
    // the counter holds one extraction's total, not a sum over iterations.
    template < index_t dimension >
    void run( benchmark::State& state,
        const quarn::ComputationGrid< dimension >& grid )
    {
        double elements { 0 };
        for ( auto _ : state )
        {
            const auto meshes = extract( grid );
            elements = 0;
            for ( const auto& mesh : meshes )
            {
                elements += nb_elements( *mesh );
            }
        }
        state.counters["elements"] = elements;
        state.counters["cells"] = static_cast< double >( grid.nb_cells() );
    }

    template < index_t dimension >
    void regular( benchmark::State& state )
    {
        const auto n = static_cast< index_t >( state.range( 0 ) );
        quarn::ComputationGrid< dimension > grid { Point< dimension > {},
            cells_number< dimension >( n ), cells_length< dimension >( n ) };
        // On a regular grid every value node is a regular node.
        sample_fold( grid, grid.nb_value_nodes() );
        run( state, grid );
    }

    void cut_3d( benchmark::State& state )
    {
        const auto n = static_cast< index_t >( state.range( 0 ) );
        // The fault is a single plane given by a point near the centre and a vector.
        quarn::PlanarFaultCutGrid< 3 > grid { Point< 3 > {},
            cells_number< 3 >( n ), cells_length< 3 >( n ),
            { Point< 3 > { { 0.52, 0.5, 0.5 } },
                quarn::Vector< 3 > { { 1., 0.35, 0.2 } } } };
        // The qualified call to the base class gives the regular node count. The unqualified
        // nb_value_nodes() in the loop below also counts ghost nodes, which are numbered after the
        // regular ones.
        const auto nb_regular = grid.ComputationGrid< 3 >::nb_value_nodes();
        sample_fold( grid, nb_regular );
        // Ghost nodes stand for the other side of the fault, shifted by 0.1.
        for ( index_t node = nb_regular; node < grid.nb_value_nodes(); ++node )
        {
            // The ghost value is the fold at the same grid vertex plus 0.1.
            grid.set_node_value( node,
                fold( grid.grid_point(
                    grid.grid_vertex_indices_from_ghost_node( node ) ) )
                    + 0.1 );
        }
        run< 3 >( state, grid );
    }

    // Wall time is the reported time, and the CPU time of the whole process is reported beside it.
    // The iteration count is left to the library.
    BENCHMARK( regular< 3 > )
        ->Name( "isosurfaces_3_values_3d" )
        ->Arg( 100 )
        ->Unit( benchmark::kMillisecond )
        ->MeasureProcessCPUTime()
        ->UseRealTime();
    BENCHMARK( cut_3d )
        ->Name( "isosurfaces_3_values_cut_grid_3d" )
        ->Arg( 100 )
        ->Unit( benchmark::kMillisecond )
        ->MeasureProcessCPUTime()
        ->UseRealTime();
    BENCHMARK( regular< 2 > )
        ->Name( "isolines_3_values_2d" )
        ->Arg( 1000 )
        ->Unit( benchmark::kMillisecond )
        ->MeasureProcessCPUTime()
        ->UseRealTime();
} // namespace

BENCHMARK_MAIN();
