/*
 * Checks that the grid stencil form of a curvature-style least-squares system gives the same
 * normal equations and solutions as the same rows written out coefficient by coefficient.
 * StencilSystem numbers the grid vertices outside an optional central hole as variables. Its fill
 * writes identical data rows and locks in both forms, because every random draw before the final
 * branch is the same. Only then does fill either hand the curvature rows over as per-variable
 * direction masks or append them as explicit three-term rows. The tests call set_positions before
 * fill, then compare the normal-equation forms, CG solutions and iteration counts, one-thread
 * against all-thread bits, and a reweighted solve that keeps its multigrid levels.
 */
#include <quarn/numerics/core/linear_solver.hpp>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <random>
#include <span>
#include <vector>

#include <gtest/gtest.h>

#include <one_thread_and_all.hpp>
#include <relative_difference.hpp>

#include <quarn/numerics/core/linear_solver_settings.hpp>
#include <quarn/numerics/core/linear_solver_system.hpp>

namespace
{
    using quarn::test::relative_difference;
    using quarn::index_t;
    using quarn::LinearSolver;
    using quarn::NO_ID;
    using quarn::internal::GridStencilRows;
    using quarn::internal::LinearSolverMethod;
    using quarn::internal::LinearSolverSettings;

    struct GridCase
    {
        // Only used to label failures through SCOPED_TRACE.
        const char* name;
        index_t dimension;
        // Vertices per axis; a 3D grid has n layers, a 2D grid has one.
        index_t n;
        // Grid vertices left out of the variables (inactive cells).
        bool holes;
        // The lowest layer locked to values.
        bool locked_layer;
    };

    // Second differences along the axes and diagonals, as the curvature
    // rows of a grid: 4 directions in 2D, 13 in 3D.
    std::vector< std::array< int, 3 > > curvature_directions( index_t dimension )
    {
        // Only one of each opposite pair is listed, since d and -d give the same second
        // difference. The 13 in 3D are 3 axes, 6 face diagonals and 4 body diagonals, and each
        // index fits a bit of the 16-bit masks.
        if ( dimension == 2 )
        {
            return { { 1, 0, 0 }, { 0, 1, 0 }, { 1, 1, 0 }, { 1, -1, 0 } };
        }
        return { { 1, 0, 0 }, { 0, 1, 0 }, { 0, 0, 1 }, { 1, 1, 0 },
            { 1, -1, 0 }, { 1, 0, 1 }, { 1, 0, -1 }, { 0, 1, 1 }, { 0, 1, -1 },
            { 1, 1, 1 }, { 1, 1, -1 }, { 1, -1, 1 }, { -1, 1, 1 } };
    }

    // A grid system like the curvature minimisation's: variables on the
    // grid vertices (but the holes), full rows at nodes whose neighbours all
    // exist, some directions only at the others (border rows), and data rows
    // of every shape: interpolation-like rows on a cell's corners, wider
    // ones, directional differences, rows over locked variables, repeated
    // and cancelling columns.
    class StencilSystem
    {
    public:
        // Numbers the vertices in i-fastest order, skipping hole vertices, so variable ids are
        // dense and follow grid order.
        explicit StencilSystem( const GridCase& grid_case )
            : case_( grid_case )
        {
            const auto n = grid_case.n;
            // With nz at 1 the k loop runs once and every 2D vertex has k = 0.
            const auto nz = case_.dimension == 3 ? n : 1;
            // Maps every vertex index to its variable, or NO_ID for a hole; neighbour relies on
            // this map to see holes.
            vertex_variable_.assign( std::size_t { n } * n * nz, NO_ID );
            for ( index_t k = 0; k < nz; k++ )
            {
                for ( index_t j = 0; j < n; j++ )
                {
                    for ( index_t i = 0; i < n; i++ )
                    {
                        if ( case_.holes && in_hole( i, j, k ) )
                        {
                            continue;
                        }
                        // The new id is the count of variables so far: the first kept vertex gets
                        // 0, after which positions_ holds dimension entries and the next vertex
                        // gets 1.
                        vertex_variable_[vertex( i, j, k )]
                            = static_cast< index_t >( positions_.size()
                                / case_.dimension );
                        positions_.insert( positions_.end(), { i, j } );
                        if ( case_.dimension == 3 )
                        {
                            positions_.push_back( k );
                        }
                    }
                }
            }
            nb_variables_
                = static_cast< index_t >( positions_.size() / case_.dimension );
        }

        [[nodiscard]] index_t nb_variables() const
        {
            return nb_variables_;
        }

        // Fills the solver: stencil rows, their weights scaled, as a stencil
        // or as coefficients.
        void fill( LinearSolver& solver, bool as_stencil,
            double stencil_scale = 1. ) const
        {
            // Fixed seed on every call, so the stencil fill and the assembled fill draw the same
            // values, corners and masks, and repeated fills on one solver reproduce the same data
            // rows.
            std::mt19937 random { 7 };
            std::uniform_real_distribution< double > value { -1., 1. };
            std::uniform_int_distribution< int > coin { 0, 3 };
            for ( index_t v = 0; v < nb_variables_; v++ )
            {
                // Every variable starts at a value cycling over 0 to 0.36; locked ones are then
                // overwritten with a random value.
                solver.set_variable( v, 0.01 * static_cast< double >( v % 37 ) );
                // The lowest layer is the one whose last coordinate is 0: j = 0 in 2D, k = 0 in
                // 3D.
                if ( case_.locked_layer
                    && position( v )[case_.dimension - 1] == 0 )
                {
                    solver.set_variable( v, value( random ) );
                    solver.lock_variable( v );
                }
            }
            const auto directions = curvature_directions( case_.dimension );
            GridStencilRows rows;
            rows.directions = directions;
            for ( std::size_t d = 0; d < directions.size(); d++ )
            {
                // Weights grow with the direction index, from 0.3 for d = 0 to 1.5 for d = 12 at
                // scale 1, so rows swapped between directions would not match.
                rows.weights.push_back( stencil_scale
                    * ( 0.3 + 0.1 * static_cast< double >( d ) ) );
            }
            rows.masks.assign( nb_variables_, 0 );
            for ( index_t v = 0; v < nb_variables_; v++ )
            {
                // A node is full when every direction has both neighbours; full nodes get every
                // row, while other nodes get each possible direction with one chance in four.
                const auto full = std::all_of( directions.begin(),
                    directions.end(),
                    [&]( const auto& d )
                    {
                        return neighbour( v, d, -1 ) != NO_ID
                            && neighbour( v, d, 1 ) != NO_ID;
                    } );
                for ( std::size_t d = 0; d < directions.size(); d++ )
                {
                    // A bit is set only when both neighbours exist, which lets the assembled
                    // branch below use them without checks. Because of the short-circuit, coin is
                    // drawn only at nodes that are not full.
                    if ( neighbour( v, directions[d], -1 ) != NO_ID
                        && neighbour( v, directions[d], 1 ) != NO_ID
                        && ( full || coin( random ) == 0 ) )
                    {
                        rows.masks[v] |= static_cast< std::uint16_t >( 1u << d );
                    }
                }
            }
            // Three rows per point: the 40 x 40 case has 1600 variables, hence 164 points and 492
            // data rows before the curvature rows.
            const auto nb_data_rows = nb_variables_ / 10 + 4;
            solver.create_system( 3 * nb_data_rows );
            std::uniform_int_distribution< index_t > any { 0,
                nb_variables_ - 1 };
            index_t row { 0 };
            for ( index_t point = 0; point < nb_data_rows; point++ )
            {
                const auto v = any( random );
                // The corners of the cell from v, the last one twice.
                std::array< index_t, 3 > corner {};
                // Corner c takes bit axis of c as its offset on that axis, so c = 0 is v itself
                // and c = 3 in 2D is the diagonal vertex; corners off the grid or in a hole are
                // skipped.
                for ( index_t c = 0; c < ( 1u << case_.dimension ); c++ )
                {
                    for ( index_t axis = 0; axis < 3; axis++ )
                    {
                        corner[axis]
                            = axis < case_.dimension ? ( c >> axis ) & 1u : 0;
                    }
                    const auto other = neighbour( v,
                        { static_cast< int >( corner[0] ),
                            static_cast< int >( corner[1] ),
                            static_cast< int >( corner[2] ) },
                        1 );
                    if ( other != NO_ID )
                    {
                        // Coefficients lie in [-0.5, 1.5), so some corner weights are negative.
                        solver.add_coefficient( row, other, 0.5 + value( random ) );
                    }
                }
                solver.add_coefficient( row, v, 0.25 );
                solver.add_rhs( row++, value( random ) );
                // A directional difference two steps wide.
                const auto far = neighbour( v, directions[point % directions.size()], 2 );
                // When the far vertex is off the grid or in a hole the row stays empty, but row
                // still advances below, so every point keeps three rows.
                if ( far != NO_ID )
                {
                    solver.add_coefficient( row, v, -0.7 );
                    solver.add_coefficient( row, far, 0.7 );
                    solver.add_rhs( row, value( random ) );
                }
                row++;
                // A row whose columns cancel out but for one.
                const auto other = any( random );
                solver.add_coefficient( row, other, 1. );
                solver.add_coefficient( row, v, 0.5 );
                solver.add_coefficient( row, other, -1. );
                solver.add_rhs( row++, value( random ) );
            }
            // The stencil branch ends here: the solver receives the masks and weights, and the
            // positions given by set_positions place the three-term rows.
            if ( as_stencil )
            {
                quarn::internal::set_linear_solver_grid_stencil(
                    solver, std::move( rows ) );
                return;
            }
            // Grows the system by one row per set mask bit; the popcount over all masks gives that
            // count.
            solver.resize_nb_rows( row + count_rows( rows ) );
            for ( index_t v = 0; v < nb_variables_; v++ )
            {
                for ( std::size_t d = 0; d < directions.size(); d++ )
                {
                    if ( ( rows.masks[v] >> d & 1u ) == 0 )
                    {
                        continue;
                    }
                    const auto w = rows.weights[d];
                    // Each row is w times the second difference x(v-d) - 2x(v) + x(v+d).
                    solver.add_coefficient(
                        row, neighbour( v, directions[d], -1 ), w );
                    solver.add_coefficient( row, v, -2. * w );
                    solver.add_coefficient(
                        row, neighbour( v, directions[d], 1 ), w );
                    row++;
                }
            }
        }

        void set_positions( LinearSolver& solver ) const
        {
            quarn::internal::set_linear_solver_grid_positions(
                solver, case_.dimension, positions_ );
        }

    private:
        // The hole is a box near the centre: with c = n / 2, i in [c-2, c+1] and j in [c-1, c+2],
        // plus k in [c-2, c] in 3D. For n = 37, c = 18, so i runs 16 to 19 and j 17 to 20, 16
        // vertices.
        [[nodiscard]] bool in_hole( index_t i, index_t j, index_t k ) const
        {
            const auto c = case_.n / 2;
            return i >= c - 2 && i <= c + 1 && j >= c - 1 && j <= c + 2
                && ( case_.dimension == 2 || ( k >= c - 2 && k <= c ) );
        }

        [[nodiscard]] std::size_t vertex(
            index_t i, index_t j, index_t k ) const
        {
            // Linear index i + n (j + n k), in the same order the constructor walks.
            return i + std::size_t { case_.n } * ( j + std::size_t { case_.n } * k );
        }

        [[nodiscard]] std::array< index_t, 3 > position( index_t v ) const
        {
            // Axes past the dimension stay 0, so a 2D variable sits at k = 0.
            std::array< index_t, 3 > p {};
            for ( index_t axis = 0; axis < case_.dimension; axis++ )
            {
                p[axis] = positions_[std::size_t { v } * case_.dimension + axis];
            }
            return p;
        }

        [[nodiscard]] index_t neighbour(
            index_t v, const std::array< int, 3 >& d, int steps ) const
        {
            const auto p = position( v );
            std::array< index_t, 3 > q {};
            for ( index_t axis = 0; axis < 3; axis++ )
            {
                const auto moved
                    = static_cast< int >( p[axis] ) + steps * d[axis];
                // The unused z axis has extent 1, so in 2D any step with a z component returns
                // NO_ID.
                const auto extent = axis < case_.dimension
                    ? static_cast< int >( case_.n )
                    : 1;
                // Off-grid moves return NO_ID before indexing; in-grid hole vertices return NO_ID
                // through the map.
                if ( moved < 0 || moved >= extent )
                {
                    return NO_ID;
                }
                q[axis] = static_cast< index_t >( moved );
            }
            return vertex_variable_[vertex( q[0], q[1], q[2] )];
        }

        [[nodiscard]] static index_t count_rows( const GridStencilRows& rows )
        {
            index_t count { 0 };
            for ( const auto mask : rows.masks )
            {
                count += static_cast< index_t >( std::popcount( mask ) );
            }
            return count;
        }

        GridCase case_;
        std::vector< index_t > positions_;
        std::vector< index_t > vertex_variable_;
        index_t nb_variables_ { 0 };
    };

    // Sizes: 1600 variables; 37 x 37 less 16 hole vertices; 1728; 1331; and 13 cubed less 48 hole
    // vertices.
    const std::array< GridCase, 5 > GRID_CASES { {
        { "2D whole box", 2, 40, false, false },
        { "2D holes and locked border", 2, 37, true, true },
        { "3D whole box", 3, 12, false, false },
        { "3D locked layer", 3, 11, false, true },
        { "3D holes and locked layer", 3, 13, true, true },
    } };

    // The stencil operator is the assembled normal matrix of the same rows:
    // unknowns, right-hand side, diagonal, row sums, products by the
    // operator and by the rows the multigrid coarsens.
    TEST( StencilNormalEquations, MatchesTheAssembledNormalEquations )
    {
        for ( const auto& grid_case : GRID_CASES )
        {
            SCOPED_TRACE( grid_case.name );
            const StencilSystem system { grid_case };
            LinearSolver solver { system.nb_variables() };
            system.set_positions( solver );
            system.fill( solver, true );
            const auto forms
                = quarn::detail::linear_solver_normal_equations_forms( solver );
            const auto& assembled = forms.assembled;
            const auto& stencil = forms.stencil;
            // ASSERT rather than EXPECT: the products below are read entry by entry through the
            // assembled unknown flags.
            ASSERT_EQ( assembled.unknowns, stencil.unknowns );
            EXPECT_LE( relative_difference( assembled.rhs, stencil.rhs ), 1e-12 );
            EXPECT_LE( relative_difference( assembled.diagonal, stencil.diagonal ),
                1e-12 );
            EXPECT_LE( relative_difference( assembled.absolute_row_sums,
                           stencil.absolute_row_sums ),
                1e-12 );
            // A separate seed, so the trial vectors do not depend on fill's draws.
            std::mt19937 random { 3 };
            std::uniform_real_distribution< double > value { -1., 1. };
            const auto size = system.nb_variables();
            std::vector< double > x( size );
            std::vector< double > expected( size );
            std::vector< double > actual( size );
            for ( int trial = 0; trial < 3; trial++ )
            {
                for ( index_t v = 0; v < size; v++ )
                {
                    // Values at the non-unknowns must not count.
                    x[v] = assembled.unknowns[v] != 0 ? value( random ) : 1e3;
                }
                assembled.multiply( x, expected );
                stencil.multiply( x, actual );
                EXPECT_LE( relative_difference( expected, actual ), 1e-12 );
                for ( index_t v = 0; v < size; v++ )
                {
                    // multiply_stored is fed zeros at the non-unknowns, so only multiply is
                    // checked for ignoring their values.
                    x[v] = assembled.unknowns[v] != 0 ? x[v] : 0.;
                }
                stencil.multiply_stored( x, actual );
                EXPECT_LE( relative_difference( expected, actual ), 1e-12 );
            }
            // The coarse operator formed from the stencil, stored in single
            // precision, against the assembled one through the transfer.
            ASSERT_TRUE( assembled.multiply_coarse && stencil.multiply_coarse );
            const auto nb_coarse = forms.nb_coarse_nodes;
            std::vector< double > coarse_x( nb_coarse );
            for ( auto& entry : coarse_x )
            {
                // Continues the seed-3 stream after the three trials.
                entry = value( random );
            }
            std::vector< double > coarse_expected( nb_coarse );
            std::vector< double > coarse_actual( nb_coarse );
            assembled.multiply_coarse( coarse_x, coarse_expected );
            stencil.multiply_coarse( coarse_x, coarse_actual );
            EXPECT_LE(
                relative_difference( coarse_expected, coarse_actual ), 1e-6 );
        }
    }

    // Builds a fresh solver on each call, with CG at tolerance 1e-12, so calls are independent.
    // The iteration count, when asked for, comes from the solver's report.
    std::vector< double > solve( const StencilSystem& system, bool as_stencil,
        index_t* iterations = nullptr, double stencil_scale = 1. )
    {
        LinearSolver solver { system.nb_variables() };
        LinearSolverSettings settings;
        settings.method = LinearSolverMethod::conjugate_gradient;
        settings.cg_tolerance = 1e-12;
        quarn::internal::set_linear_solver_settings( solver, settings );
        system.set_positions( solver );
        system.fill( solver, as_stencil, stencil_scale );
        EXPECT_TRUE( solver.solve() );
        if ( iterations != nullptr )
        {
            *iterations
                = quarn::internal::linear_solver_report( solver ).iterations;
        }
        std::vector< double > values( system.nb_variables() );
        for ( index_t v = 0; v < system.nb_variables(); v++ )
        {
            values[v] = solver.variable( v );
        }
        return values;
    }

    // Large grid systems solved on the stencil: the solution of the rows
    // written out, in as many iterations give or take one, and the same
    // bits on one thread or all.
    TEST( StencilNormalEquations, SolvesLikeTheAssembledSystem )
    {
        // 90 x 90 less 16 holes gives 8084 variables and 22 cubed less 48 gives 10600, both with
        // holes and a locked layer.
        for ( const auto& grid_case : { GridCase { "2D", 2, 90, true, true },
                  GridCase { "3D", 3, 22, true, true } } )
        {
            SCOPED_TRACE( grid_case.name );
            const StencilSystem system { grid_case };
            index_t stencil_iterations { 0 };
            index_t assembled_iterations { 0 };
            const auto on_stencil = solve( system, true, &stencil_iterations );
            const auto assembled = solve( system, false, &assembled_iterations );
            // Both solves stop at 1e-12, so 1e-8 leaves room for their different rounding.
            EXPECT_LE( relative_difference( assembled, on_stencil ), 1e-8 );
            EXPECT_LE( stencil_iterations, assembled_iterations + 1 );
            // Runs the stencil solve once on one thread and once on all; EXPECT_EQ on the vectors
            // compares every double exactly.
            const auto [one, all] = quarn::test::on_one_thread_and_all<
                std::vector< double > >( [&] { return solve( system, true ); } );
            EXPECT_EQ( one, all );
        }
    }

    // With kept multigrid levels, a solve whose stencil weights differ ten
    // times from the previous one's replaces only the finest matrix and
    // still reaches the solution of a fresh solve.
    TEST( StencilNormalEquations, KeptMultigridLevelsSolveAnotherWeighting )
    {
        const StencilSystem system { GridCase { "3D", 3, 22, true, true } };
        // One solver serves both fills, so the second solve can reuse the levels built by the
        // first.
        LinearSolver solver { system.nb_variables() };
        LinearSolverSettings settings;
        settings.method = LinearSolverMethod::conjugate_gradient;
        settings.cg_tolerance = 1e-12;
        settings.keep_multigrid_levels = true;
        quarn::internal::set_linear_solver_settings( solver, settings );
        system.set_positions( solver );
        // Each fill reseeds its generator, so the second fill writes the same data rows and locks
        // with curvature weights a tenth of the first's.
        for ( const double scale : { 1., 0.1 } )
        {
            system.fill( solver, true, scale );
            EXPECT_TRUE( solver.solve() );
        }
        std::vector< double > kept( system.nb_variables() );
        for ( index_t v = 0; v < system.nb_variables(); v++ )
        {
            kept[v] = solver.variable( v );
        }
        // Reference: a fresh solver filled once at scale 0.1.
        EXPECT_LE(
            relative_difference( solve( system, true, nullptr, 0.1 ), kept ),
            1e-8 );
    }
} // namespace
