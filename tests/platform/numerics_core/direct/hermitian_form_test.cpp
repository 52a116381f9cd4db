#include <memory>

#include <gtest/gtest.h>

#include <quarn/numerics/core/linear_solver.hpp>
#include <quarn/numerics/core/linear_solver_settings.hpp>

#include "linear_solver_systems.hpp"

namespace
{
    using quarn::index_t;
    using quarn::LinearSolver;

    // One complex unknown f = u + iv per vertex of an n x n grid, complex
    // rows c (f_from - f_to) = r along the grid edges, each split into its
    // real and imaginary parts; vertex 0 pinned.
    struct ComplexGrid
    {
        index_t n;
        // Adds a real row on the u parts only: no longer a complex system.
        bool real_row_on_u { false };
        // Locks the u part of one more vertex but not its v part.
        bool half_locked_vertex { false };

        [[nodiscard]] index_t nb_vertices() const
        {
            return n * n;
        }

        void add_rows( LinearSolver& solver ) const
        {
            solver.lock_variable( 0 );
            solver.lock_variable( 1 );
            if ( half_locked_vertex )
            {
                solver.set_variable( 2 * n, 0.25 );
                solver.lock_variable( 2 * n );
            }
            solver.create_system( 0 );
            index_t row { 0 };
            const auto couple = [&]( index_t from, index_t to )
            {
                const auto c_re = 1. + 0.1 * static_cast< double >( from % 5 );
                const auto c_im = 0.2 * static_cast< double >( to % 3 ) - 0.3;
                const auto r_re = 0.1 * static_cast< double >( from % 7 );
                const auto r_im = -0.05 * static_cast< double >( to % 4 );
                solver.resize_nb_rows( row + 2 );
                // Re: c_re (u_f - u_t) - c_im (v_f - v_t)
                solver.add_coefficient( row, 2 * from, c_re );
                solver.add_coefficient( row, 2 * to, -c_re );
                solver.add_coefficient( row, 2 * from + 1, -c_im );
                solver.add_coefficient( row, 2 * to + 1, c_im );
                solver.add_rhs( row, r_re );
                row++;
                // Im: c_im (u_f - u_t) + c_re (v_f - v_t)
                solver.add_coefficient( row, 2 * from, c_im );
                solver.add_coefficient( row, 2 * to, -c_im );
                solver.add_coefficient( row, 2 * from + 1, c_re );
                solver.add_coefficient( row, 2 * to + 1, -c_re );
                solver.add_rhs( row, r_im );
                row++;
                if ( real_row_on_u && from % 3 == 0 )
                {
                    solver.resize_nb_rows( row + 1 );
                    solver.add_coefficient( row, 2 * from, 0.5 );
                    solver.add_coefficient( row, 2 * to, -0.5 );
                    row++;
                }
            };
            linear_solver_systems::for_each_grid_edge( n, false, couple );
        }
    };

    std::unique_ptr< LinearSolver > solve(
        const ComplexGrid& grid, bool declared_complex )
    {
        quarn::internal::LinearSolverSettings settings;
        settings.method = quarn::internal::LinearSolverMethod::cholesky;
        auto solver
            = std::make_unique< LinearSolver >( 2 * grid.nb_vertices() );
        quarn::internal::set_linear_solver_settings( *solver, settings );
        if ( declared_complex )
        {
            quarn::internal::set_linear_solver_complex_vertices(
                *solver, grid.nb_vertices() );
        }
        else
        {
            quarn::internal::set_linear_solver_vertex_blocks( *solver, 2,
                grid.nb_vertices(), quarn::internal::VertexMesh::surface );
        }
        grid.add_rows( *solver );
        EXPECT_TRUE( solver->solve() );
        return solver;
    }

    // A complex system is factorised as the Hermitian matrix of its complex
    // unknowns (a quarter of the real form's factor entries); a system that
    // only looks complex falls back to the real form. Either way the
    // solution is the real form's.
    TEST( HermitianForm, ComplexSystemsUseHalfTheFactorOthersTheRealForm )
    {
        struct Case
        {
            const char* name;
            ComplexGrid grid;
            bool factorised_as_complex;
        };
        const Case cases[] {
            { "complex rows", { 30 }, true },
            { "a real row among them", { 30, true, false }, false },
            { "a vertex with one part locked", { 30, false, true }, false },
        };
        for ( const auto& [name, grid, factorised_as_complex] : cases )
        {
            SCOPED_TRACE( name );
            const auto real = solve( grid, false );
            const auto declared = solve( grid, true );
            const auto real_nonzeros = static_cast< double >(
                quarn::internal::linear_solver_report( *real )
                    .nb_factor_nonzeros );
            const auto declared_nonzeros = static_cast< double >(
                quarn::internal::linear_solver_report( *declared )
                    .nb_factor_nonzeros );
            if ( factorised_as_complex )
            {
                EXPECT_LT( declared_nonzeros, 0.3 * real_nonzeros );
            }
            else
            {
                EXPECT_EQ( declared_nonzeros, real_nonzeros );
            }
            for ( index_t variable = 0; variable < 2 * grid.nb_vertices();
                  variable++ )
            {
                EXPECT_NEAR( declared->variable( variable ),
                    real->variable( variable ), 1e-9 );
            }
        }
    }
} // namespace
