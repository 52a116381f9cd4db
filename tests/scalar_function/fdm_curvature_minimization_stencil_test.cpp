// The curvature rows of a regular grid handed to the solver as a stencil
// against the same rows written out as coefficients, the way every grid
// solver did before: same normal equations, same function.
#include <algorithm>
#include <array>
#include <cmath>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <relative_difference.hpp>

#include <quarn/numerics/core/linear_solver_settings.hpp>
#include <quarn/numerics/core/linear_solver_system.hpp>
#include <quarn/numerics/scalar_function/fdm_curvature_minimization_impl.hpp>

#include "regular_curvature_row.hpp"
#include "value_node_grid_positions.hpp"

using quarn::ComputationGrid;
using quarn::DataConstraintsManager;
using quarn::index_t;
using quarn::local_index_t;
using quarn::Point;
using quarn::Vector;

namespace
{
    using quarn::test::relative_difference;
    // The regular solver, with the curvature rows as a stencil or as
    // coefficients.
    template < index_t dimension >
    class RegularSolver
        : public quarn::internal::FDMCurvatureMinimizationImpl< dimension >
    {
        using Base = quarn::internal::FDMCurvatureMinimizationImpl< dimension >;

    public:
        // Both instances built by a test share one grid and one data set; only as_stencil differs
        // between them.
        RegularSolver( ComputationGrid< dimension >& grid,
            const DataConstraintsManager< dimension >& data, bool as_stencil )
            : Base( grid, data )
            , as_stencil_ { as_stencil }
        {
            // Enabled on both solvers, so whatever rows this setting adds appear in both systems
            // under comparison.
            this->set_orientation_data_used( true );
        }

        // This grid has no ghost nodes: the row counter is returned unchanged, matching the zero
        // count declared below.
        index_t add_ghost_nodes_contribution( index_t row ) override
        {
            return row;
        }
        void add_surrounding_nodes_contribution( index_t row,
            const typename Base::VertexIndices& vertex,
            local_index_t direction ) override
        {
            // The written-out curvature rows come from the shared regular-row helper.
            quarn::internal::add_regular_curvature_row< dimension >(
                *this, row, vertex, direction );
        }
        [[nodiscard]] index_t nb_ghost_node_equations() const override
        {
            return 0;
        }
        // Returning as_stencil_ decides which form the base uses for the curvature rows.
        [[nodiscard]] bool curvature_rows_are_regular() const override
        {
            return as_stencil_;
        }

        // Builds and assembles the system, registers each value node's grid position, then returns
        // both normal-equation forms; the test reads the assembled form from one solver and the
        // stencil form from the other.
        quarn::detail::NormalEquationsForms normal_equations()
        {
            auto& solver = this->linear_solver();
            // Room for every curvature row, the border ones and the data.
            solver.create_system(
                16 * this->grid().nb_value_nodes() + 1000 );
            this->assemble_contributions();
            quarn::internal::set_linear_solver_grid_positions( solver,
                dimension, quarn::internal::value_node_grid_positions(
                               this->grid() ) );
            return quarn::detail::linear_solver_normal_equations_forms(
                solver );
        }

        [[nodiscard]] const quarn::internal::LinearSolverReport& report()
        {
            return quarn::internal::linear_solver_report(
                this->linear_solver() );
        }

    private:
        bool as_stencil_;
    };

    // A grid with a block of inactive cells, values scattered over it (some
    // next to the border and the block), gradients and tangents.
    template < index_t dimension >
    struct Fixture
    {
        explicit Fixture( index_t n )
            : grid { Point< dimension > {}, cells( n ), lengths() }
        {
            // Marks a block of inactive cells: 3×3 in the first two axes in 2D, starting at n/2
            // and n/3; in 3D, 8 cells split over two layers along the third axis.
            typename ComputationGrid< dimension >::CellsSet inactive;
            typename ComputationGrid< dimension >::CellIndices cell {};
            const auto nb_cells = dimension == 2 ? 9u : 8u;
            for ( index_t c = 0; c < nb_cells; c++ )
            {
                cell[0] = n / 2 + c % 3;
                cell[1] = n / 3 + ( c / 3 ) % 3;
                if constexpr ( dimension == 3 )
                {
                    cell[2] = n / 2 + c / 4;
                }
                inactive.insert( cell );
            }
            grid.set_inactive_cells( inactive );
            const auto extent = static_cast< double >( n );
            // Every seventh point sits at 0.02 of the extent, near the border. The others take
            // fractional parts of products of p and the axis, scaled by the extent; axis 0 is
            // stretched by 1.5 to match its 3n/2 cells. Cells along the last axis are 0.8 long, so
            // positions past 0.8n lie outside the grid.
            for ( index_t p = 0; p < 60; p++ )
            {
                Point< dimension > position;
                for ( local_index_t axis = 0; axis < dimension; axis++ )
                {
                    const auto t = std::fmod( 0.618034 * ( p + 1 ) * ( axis + 1.7 ), 1. );
                    position.set_value( axis,
                        ( p % 7 == 0 ? 0.02 : t ) * extent
                            * ( axis == 0 ? 1.5 : 1. ) );
                }
                // The value is x - 0.5y. The gradient (1, -0.5) agrees with it, and the tangent
                // (0.5, 1) is orthogonal to that gradient: 0.5·1 + 1·(-0.5) = 0.
                data.add_data_point( position,
                    position.value( 0 ) - 0.5 * position.value( 1 ), 1. );
                if ( p % 4 == 0 )
                {
                    Vector< dimension > gradient;
                    gradient.set_value( 0, 1. );
                    gradient.set_value( 1, -0.5 );
                    data.add_gradient_data( position, gradient, 0.5 );
                }
                if ( p % 5 == 0 )
                {
                    Vector< dimension > tangent;
                    tangent.set_value( 0, 0.5 );
                    tangent.set_value( 1, 1. );
                    data.add_tangential_data( position, tangent, 2. );
                }
            }
        }

        // Integer division: n = 30 gives 45 cells on axis 0, n = 10 gives 15, and n = 18 gives 27.
        static std::array< index_t, dimension > cells( index_t n )
        {
            std::array< index_t, dimension > result;
            result.fill( n );
            result[0] = 3 * n / 2;
            return result;
        }

        static std::array< double, dimension > lengths()
        {
            std::array< double, dimension > result;
            result.fill( 1. );
            result[dimension - 1] = 0.8;
            return result;
        }

        ComputationGrid< dimension > grid;
        DataConstraintsManager< dimension > data;
    };

    // Compares the right-hand side, the diagonal and one matrix-vector product; the two matrices
    // are not compared entry by entry.
    template < index_t dimension >
    void check_same_normal_equations( index_t n )
    {
        Fixture< dimension > fixture { n };
        RegularSolver< dimension > written { fixture.grid, fixture.data,
            false };
        RegularSolver< dimension > stencil { fixture.grid, fixture.data,
            true };
        const auto expected = written.normal_equations().assembled;
        const auto actual = stencil.normal_equations().stencil;
        // The unknown lists must match exactly before any vector comparison means anything.
        ASSERT_EQ( expected.unknowns, actual.unknowns );
        EXPECT_LE( relative_difference( expected.rhs, actual.rhs ), 1e-12 );
        EXPECT_LE(
            relative_difference( expected.diagonal, actual.diagonal ), 1e-12 );
        std::vector< double > x( expected.unknowns.size() );
        for ( std::size_t v = 0; v < x.size(); v++ )
        {
            // The test vector is nonzero only where the unknown marker is nonzero.
            x[v] = expected.unknowns[v] != 0 ? std::sin( 0.37 * v ) : 0.;
        }
        std::vector< double > expected_product( x.size() );
        std::vector< double > actual_product( x.size() );
        expected.multiply( x, expected_product );
        actual.multiply( x, actual_product );
        EXPECT_LE(
            relative_difference( expected_product, actual_product ), 1e-12 );
    }
} // namespace

TEST( FDMCurvatureMinimizationStencil, SameNormalEquationsAsTheWrittenRows )
{
    check_same_normal_equations< 2 >( 30 );
    check_same_normal_equations< 3 >( 10 );
}

// Large enough for the grid multigrid: the stencil solve gives the function
// of the written rows.
TEST( FDMCurvatureMinimizationStencil, SameFunctionAsTheWrittenRows )
{
    Fixture< 3 > fixture { 18 };
    std::vector< std::vector< double > > functions;
    for ( const auto as_stencil : { false, true } )
    {
        RegularSolver< 3 > solver { fixture.grid, fixture.data, as_stencil };
        const std::string name = as_stencil ? "stencil" : "written";
        // Both solvers write into the same fixture grid, so the values are copied out after each
        // solve, before the next solve writes into it.
        solver.compute_scalar_function( name );
        ASSERT_GE( solver.report().nb_unknowns, 4096u );
        auto& values = functions.emplace_back();
        for ( index_t node = 0; node < fixture.grid.nb_value_nodes(); node++ )
        {
            values.push_back( fixture.grid.get_node_value( node ) );
        }
    }
    // The two solves are compared at a looser tolerance than the normal equations above.
    EXPECT_LE( relative_difference( functions[0], functions[1] ), 1e-7 );
}
