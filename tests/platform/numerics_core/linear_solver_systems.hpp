#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <vector>

#include <quarn/numerics/core/linear_solver.hpp>

// Test systems shared by the solver's tests of several stages.
namespace linear_solver_systems
{
    using quarn::index_t;
    using quarn::LinearSolver;

    // Calls couple( from, to ) for each edge of an n x n grid of vertices
    // numbered row by row, and for one diagonal of each cell when asked (a
    // triangulated sheet).
    template < typename Couple >
    void for_each_grid_edge( index_t n, bool diagonals, const Couple& couple )
    {
        for ( index_t j = 0; j < n; j++ )
        {
            for ( index_t i = 0; i < n; i++ )
            {
                const auto vertex = i + n * j;
                if ( i + 1 < n )
                {
                    couple( vertex, vertex + 1 );
                }
                if ( j + 1 < n )
                {
                    couple( vertex, vertex + n );
                }
                if ( diagonals && i + 1 < n && j + 1 < n )
                {
                    couple( vertex, vertex + n + 1 );
                }
            }
        }
    }

    // Least-squares system shaped like a curvature minimisation on an n x n
    // grid: second differences along 4 directions and interpolation rows.
    inline void add_grid_system(
        LinearSolver& solver, index_t n, int nb_points = 30 )
    {
        const auto node = [n]( index_t i, index_t j ) { return i + n * j; };
        const std::array< std::array< int, 2 >, 4 > directions { { { 1, 0 },
            { 0, 1 }, { 1, 1 }, { 1, -1 } } };
        solver.create_system( 4 * n * n + 100 );
        index_t row { 0 };
        for ( index_t j = 1; j + 1 < n; j++ )
        {
            for ( index_t i = 1; i + 1 < n; i++ )
            {
                for ( const auto& d : directions )
                {
                    solver.add_coefficient(
                        row, node( i - d[0], j - d[1] ), 0.1 );
                    solver.add_coefficient( row, node( i, j ), -0.2 );
                    solver.add_coefficient(
                        row, node( i + d[0], j + d[1] ), 0.1 );
                    row++;
                }
            }
        }
        std::mt19937 random { 1 };
        std::uniform_real_distribution< double > coordinate { 0., n - 1. };
        for ( int point = 0; point < nb_points; point++ )
        {
            const auto x = coordinate( random );
            const auto y = coordinate( random );
            const auto i = std::min( static_cast< index_t >( x ), n - 2 );
            const auto j = std::min( static_cast< index_t >( y ), n - 2 );
            const auto u = x - i;
            const auto v = y - j;
            solver.add_coefficient( row, node( i, j ), ( 1 - u ) * ( 1 - v ) );
            solver.add_coefficient( row, node( i + 1, j ), u * ( 1 - v ) );
            solver.add_coefficient( row, node( i, j + 1 ), ( 1 - u ) * v );
            solver.add_coefficient( row, node( i + 1, j + 1 ), u * v );
            solver.add_rhs( row, std::sin( 0.3 * x ) + std::cos( 0.2 * y ) );
            row++;
        }
        solver.resize_nb_rows( row );
    }

    // Grid-vertex indices of the variables of add_grid_system.
    inline std::vector< index_t > grid_positions( index_t n )
    {
        std::vector< index_t > positions;
        for ( index_t j = 0; j < n; j++ )
        {
            for ( index_t i = 0; i < n; i++ )
            {
                positions.insert( positions.end(), { i, j } );
            }
        }
        return positions;
    }
} // namespace linear_solver_systems
