/*
 * Picks how many processes share each axis by trying every ordered factorisation of the process
 * count into three factors. It discards those that split an unused axis or leave a box too thin,
 * and keeps the one whose box faces add up smallest.
 */
#include "process_grid.hpp"

#include <limits>
#include <optional>

#include <corvane/basic/corvane_exception.hpp>

namespace quarn::detail
{
    std::array< PetscInt, 3 > process_grid( int nb_processes,
        local_index_t dimension, const std::array< PetscInt, 3 >& nb_vertices,
        PetscInt min_width )
    {
        std::optional< std::array< PetscInt, 3 > > best;
        double best_faces { std::numeric_limits< double >::max() };
        for ( PetscInt along_x = 1; along_x <= nb_processes; ++along_x )
        {
            for ( PetscInt along_y = 1; along_y <= nb_processes / along_x;
                  ++along_y )
            {
                // Skips pairs whose product does not divide the process count, so the third factor
                // is whole.
                if ( nb_processes % ( along_x * along_y ) != 0 )
                {
                    continue;
                }
                const std::array< PetscInt, 3 > split { along_x, along_y,
                    nb_processes / ( along_x * along_y ) };
                std::array< double, 3 > widths { 1., 1., 1. };
                bool fits { true };
                for ( local_index_t axis = 0; axis < 3; ++axis )
                {
                    if ( axis >= dimension )
                    {
                        fits = fits && split[axis] == 1;
                        continue;
                    }
                    // Integer division gives the smaller share, e.g. 10 vertices over 3 processes
                    // gives 3.
                    fits = fits && nb_vertices[axis] / split[axis] >= min_width;
                    widths[axis] = static_cast< double >( nb_vertices[axis] )
                        / static_cast< double >( split[axis] );
                }
                const auto faces = widths[0] * widths[1] + widths[1] * widths[2]
                    + widths[0] * widths[2];
                // Strict comparison keeps the first split met on ties: 4 processes on 100 by 50
                // vertices in 2D give faces 1362.5 for 1×4×1, then 1325 for 2×2×1, which 4×1×1
                // only equals.
                if ( fits && faces < best_faces )
                {
                    best = split;
                    best_faces = faces;
                }
            }
        }
        if ( !best )
        {
            throw CorvaneException { "[DistributedCurvatureMinimization] The "
                                     "grid is too small for ",
                nb_processes, " processes: each needs at least ", min_width,
                " vertices along each axis" };
        }
        return *best;
    }
} // namespace quarn::detail
