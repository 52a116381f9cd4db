/*
 * Times building a ComputationGrid of n^D cells over the unit box in 2D and 3D, either alone or
 * followed by inactivating every cell outside a thin spherical band, and reports the process's
 * peak memory. Sphere supplies the per-axis cell counts and lengths shared by all grids, plus the
 * band's cell set. build_grid_and_keep_sphere computes that set once before the timed loop and
 * passes it to inactivate_cells_outside_voi on each new grid. Cell and node counts are read after
 * inactivation.
 */
#include <quarn/numerics/scalar_function/computation_grid.hpp>

#include <cmath>

#include "peak_memory.hpp"

#include <benchmark/benchmark.h>

namespace
{
    using quarn::ComputationGrid;
    using quarn::index_t;

    // The process's peak resident set so far. Run one benchmark per process
    // (--benchmark_filter) to read the peak of that benchmark alone.

    // A grid of n^D cells over the unit box, and the cells whose centre lies
    // within one cell of the sphere (circle) of radius 0.4 around the box
    // centre: a band two cells thick, which no face-to-face path crosses.
    template < index_t dimension >
    struct Sphere
    {
        static std::array< index_t, dimension > cells_number( index_t n )
        {
            std::array< index_t, dimension > number;
            number.fill( n );
            return number;
        }

        static std::array< double, dimension > cells_length( index_t n )
        {
            std::array< double, dimension > length;
            // With n cells of length 1 / n per axis, the grid spans a box of side 1.
            length.fill( 1. / n );
            return length;
        }

        static typename ComputationGrid< dimension >::CellsSet shell(
            index_t n )
        {
            // A plain Grid with the same geometry is used only to enumerate cells and their
            // centres.
            const quarn::Grid< dimension > grid { quarn::Point< dimension > {},
                cells_number( n ), cells_length( n ) };
            const double cell = 1. / n;
            typename ComputationGrid< dimension >::CellsSet cells;
            for ( index_t index = 0; index < grid.nb_cells(); index++ )
            {
                const auto indices = grid.cell_indices( index );
                const auto centre = grid.cell_barycenter( indices );
                double distance2 { 0 };
                for ( quarn::local_index_t axis = 0; axis < dimension; axis++ )
                {
                    const auto delta = centre.value( axis ) - 0.5;
                    distance2 += delta * delta;
                }
                // Keeps cells whose centre lies within one cell length of radius 0.4. For n = 128
                // the cell length is about 0.0078, so centres between radii 0.392 and 0.408 are
                // kept.
                if ( std::fabs( std::sqrt( distance2 ) - 0.4 ) <= cell )
                {
                    cells.insert( indices );
                }
            }
            return cells;
        }
    };

    template < index_t dimension >
    void build_grid( benchmark::State& state )
    {
        const auto n = static_cast< index_t >( state.range( 0 ) );
        for ( auto _ : state )
        {
            ComputationGrid< dimension > grid { quarn::Point< dimension > {},
                Sphere< dimension >::cells_number( n ),
                Sphere< dimension >::cells_length( n ) };
            // Keeps the compiler from discarding the grid, since nothing else reads it.
            benchmark::DoNotOptimize( grid.nb_computation_nodes() );
        }
        state.counters["peak_rss_MiB"] = quarn::bench::peak_rss_mib();
    }

    template < index_t dimension >
    void build_grid_and_keep_sphere( benchmark::State& state )
    {
        const auto n = static_cast< index_t >( state.range( 0 ) );
        // Computed before the loop, so building the band is not timed.
        const auto shell = Sphere< dimension >::shell( n );
        index_t active_cells { 0 };
        index_t computation_nodes { 0 };
        for ( auto _ : state )
        {
            ComputationGrid< dimension > grid { quarn::Point< dimension > {},
                Sphere< dimension >::cells_number( n ),
                Sphere< dimension >::cells_length( n ) };
            grid.inactivate_cells_outside_voi( shell );
            active_cells = grid.nb_active_cells();
            computation_nodes = grid.nb_computation_nodes();
        }
        state.counters["shell_cells"] = static_cast< double >( shell.size() );
        state.counters["active_cells"] = active_cells;
        state.counters["computation_nodes"] = computation_nodes;
        state.counters["peak_rss_MiB"] = quarn::bench::peak_rss_mib();
    }

    // 128^3 gives 2 097 152 cells in 3D, and 2000^2 gives 4 000 000 cells in 2D.
    BENCHMARK( build_grid< 3 > )
        ->Name( "build_grid_3d" )
        ->Arg( 128 )
        ->Unit( benchmark::kMillisecond );
    BENCHMARK( build_grid_and_keep_sphere< 3 > )
        ->Name( "build_grid_and_keep_sphere_3d" )
        ->Arg( 128 )
        ->Unit( benchmark::kMillisecond );
    BENCHMARK( build_grid< 2 > )
        ->Name( "build_grid_2d" )
        ->Arg( 2000 )
        ->Unit( benchmark::kMillisecond );
    BENCHMARK( build_grid_and_keep_sphere< 2 > )
        ->Name( "build_grid_and_keep_circle_2d" )
        ->Arg( 2000 )
        ->Unit( benchmark::kMillisecond );
} // namespace

BENCHMARK_MAIN();
