#pragma once

#include <array>
#include <span>
#include <string_view>

#include <absl/container/inlined_vector.h>
#include <absl/functional/function_ref.h>

#include <corvane/geometry/point.hpp>
#include <corvane/geometry/vector.hpp>
#include <corvane/mesh/grid.hpp>
#include <quarn/numerics/core/linear_solver.hpp>
#include <quarn/numerics/core/linear_solver_settings.hpp>

#include <quarn/numerics/scalar_function/computation_grid.hpp>
#include <quarn/numerics/scalar_function/curvature_weighting.hpp>
#include <quarn/numerics/scalar_function/data_constraints_manager.hpp>

namespace quarn::internal
{
    // Shared core of the curvature-minimisation solvers: one least-squares
    // system whose variables are the value nodes and whose rows are, in
    // order, the curvature equations, the ghost-node equations of derived
    // grids, and two data equations per value point (cell interpolation,
    // then a third-weight interpolation on a cell enlarged to 2 cells per
    // axis, which couples each point to a wider neighbourhood). On request,
    // rows for the gradient and tangential data follow the value rows.
    template < index_t dimension >
    class FDMCurvatureMinimizationImpl
    {
    public:
        using CellIndices = typename ComputationGrid< dimension >::CellIndices;
        using VertexIndices =
            typename ComputationGrid< dimension >::VertexIndices;
        static constexpr local_index_t NB_DERIVATIVES = dimension == 2 ? 4 : 13;
        static constexpr local_index_t NB_CELL_VERTICES = 1u << dimension;
        static constexpr double ENLARGED_DATA_WEIGHT_RATIO = 1. / 3.;
        // A curvature row on v - d, v and v + d, before its weight.
        static constexpr std::array< double, 3 > CURVATURE_STENCIL { 1., -2.,
            1. };
        using AddCoefficient
            = absl::FunctionRef< void( const VertexIndices&, double ) >;

        // The value nodes at the corners of a cell, in local vertex order,
        // with which data inside the cell is interpolated.
        struct CellCornerNodes
        {
            CellIndices cell;
            std::array< index_t, NB_CELL_VERTICES > nodes;
        };
        using CellCornerNodesList
            = absl::InlinedVector< CellCornerNodes, NB_CELL_VERTICES >;

        FDMCurvatureMinimizationImpl( ComputationGrid< dimension >& grid,
            const DataConstraintsManager< dimension >& constraints );
        FDMCurvatureMinimizationImpl( const FDMCurvatureMinimizationImpl& )
            = delete;
        FDMCurvatureMinimizationImpl& operator=(
            const FDMCurvatureMinimizationImpl& )
            = delete;

        // Slot order matters to derived solvers: keep it.
        virtual bool add_data_matrix_contribution( index_t data_point,
            std::span< const CellIndices > cells, index_t row );
        virtual bool add_enlarged_data_matrix_contribution(
            index_t data_point, index_t row );
        virtual index_t add_ghost_nodes_contribution( index_t row ) = 0;
        // Called from several threads at once for the computation nodes.
        virtual void add_surrounding_nodes_contribution(
            index_t row, const VertexIndices& vertex, local_index_t direction )
            = 0;
        [[nodiscard]] virtual index_t nb_ghost_node_equations() const = 0;
        // Whether every curvature row is the plain second difference of
        // add_regular_curvature_row: the solver then takes them as a stencil
        // instead of coefficients.
        [[nodiscard]] virtual bool curvature_rows_are_regular() const
        {
            return false;
        }
        virtual ~FDMCurvatureMinimizationImpl();
        // The corner nodes that interpolate data at the position in each of
        // the given active cells that holds it; a cell without a node on the
        // position's side is left out. Used by the orientation rows.
        [[nodiscard]] virtual CellCornerNodesList data_cell_corner_nodes(
            const Point< dimension >& position,
            std::span< const CellIndices > cells ) const;

        // Adds the orientation rows, off by default. Each gradient datum
        // (position p, gradient g, weight w) gives D rows
        //     w h df/dx_j( p ) = w h g_j,
        // each tangential datum (direction t) one row
        //     w h grad f( p ) . t / |t| = 0,
        // with the gradient of the cell interpolation that the value rows
        // use and h = cell_size^(1/D), the mean cell length: a value point
        // and a gradient datum of equal weights then constrain values over
        // one cell equally. A tangent of zero length is skipped.
        // Without its magnitude (set_gradient_magnitude_used), a gradient
        // datum gives instead, with n = g / |g|, L the grid's extent
        // (volume^(1/D)) and V the range of the values,
        //     w L grad f( p ) . t_i = 0 for D - 1 tangents t_i of n,
        //     0.1 w L grad f( p ) . n = 0.1 w V,
        // the last, weak, row only choosing the side values grow towards:
        // an angle then costs the same in any unit and at any resolution.
        void set_orientation_data_used( bool used );
        [[nodiscard]] bool orientation_data_used() const;
        // Scales the weight of the curvature rows (default 1): below 1 the
        // function follows the data more closely, above 1 it is smoother.
        // Throws CorvaneException unless the factor is positive and finite.
        void set_smoothing_factor( double factor );
        [[nodiscard]] double smoothing_factor() const;
        // The weight that the smoothing factor scales (default
        // equation_count). Read from the value points when set: set it again
        // after changing their weights.
        void set_curvature_weighting( CurvatureWeighting weighting );
        [[nodiscard]] CurvatureWeighting curvature_weighting() const;
        // Without the magnitude (off by default), a gradient datum only
        // orients the function: the gradient at the point is perpendicular
        // to D - 1 tangents of the plane normal to the datum, and a weak row
        // gives it the datum's side. See add_orientation_rows.
        void set_gradient_magnitude_used( bool used );
        [[nodiscard]] bool gradient_magnitude_used() const;

        // Assembles, solves and writes every value node into the grid
        // attribute `attribute_name`, which replaces any attribute of that
        // name.
        void compute_scalar_function( std::string_view attribute_name );
        // Starting values for the solver from an existing grid attribute.
        void use_scalar_function_preconditioning(
            std::string_view attribute_name );
        // Starting values for the solver, one per value node.
        void set_starting_values( std::span< const double > values );
        // Tuning of the following solves (trial solves need less accuracy).
        void set_solver_settings( const LinearSolverSettings& settings );
        [[nodiscard]] const LinearSolverReport& solver_report() const;
        // Fixes every value node that is not a computation node.
        void add_boundary_value_condition( double value );
        void lock_node_value( index_t value_node, double value );
        void add_matrix_coefficient(
            index_t row, index_t column, double value );
        void assemble_contributions();
        void transfer_results( std::string_view attribute_name ) const;

        [[nodiscard]] ComputationGrid< dimension >& grid() const;
        [[nodiscard]] const DataConstraintsManager< dimension >&
        data_constraints() const;
        [[nodiscard]] double node_weight() const;
        [[nodiscard]] double derivative_contribution(
            local_index_t direction ) const;
        [[nodiscard]] index_t nb_computation_nodes() const;
        [[nodiscard]] local_index_t nb_derivatives() const;

        // Per axis, (P_a - V_a + 1) / 2 clamped to [0, 1]: the position of a
        // point (grid coordinates) in the enlarged cell centred on vertex V.
        [[nodiscard]] static Point< dimension > enlarged_cell_local_coords(
            const Point< dimension >& point_in_grid_coordinates,
            const VertexIndices& vertex );
        [[nodiscard]] static double enlarged_shape_function_value(
            local_index_t local_vertex, const Point< dimension >& local_point );

        // The formulas of the rows on any regular grid, for solvers that
        // number the grid's nodes their own way (a grid split between
        // processes): the weight of every curvature row, each direction's
        // 1 / squared step length, and the two data rows of a point.
        [[nodiscard]] static double curvature_node_weight( double cell_size,
            index_t nb_curvature_equations, index_t nb_value_points );
        [[nodiscard]] static std::array< double, NB_DERIVATIVES >
        derivative_contributions( const Grid< dimension >& grid );
        // The interpolation in the given cells containing the point, each
        // with weight / number of cells.
        static void add_data_row( const Grid< dimension >& grid,
            const Point< dimension >& position, double weight,
            std::span< const CellIndices > cells, AddCoefficient add );
        // The interpolation in the cell of 2 cells per axis centred on the
        // point's closest vertex, with weight × ENLARGED_DATA_WEIGHT_RATIO;
        // false, and nothing added, when that vertex is on the grid border
        // or one of its cells is not active.
        static bool add_enlarged_data_row( const Grid< dimension >& grid,
            const Point< dimension >& position, double weight,
            absl::FunctionRef< bool( const CellIndices& ) > is_cell_active,
            AddCoefficient add );

    protected:
        // For derived solvers that write rows of their own.
        [[nodiscard]] LinearSolver& linear_solver()
        {
            return solver_;
        }

    private:
        // The curvature rows of every computation node, assembled in
        // parallel blocks: add_surrounding_nodes_contribution must only read
        // shared state and write through add_matrix_coefficient. Returns the
        // next free row.
        index_t add_computation_node_rows();
        // The same rows, and those of the border value nodes, as a stencil:
        // a bit per derivative direction for each value node.
        void set_curvature_stencil();
        // The rows of the gradient and tangential data from `row`; returns
        // the next free row.
        index_t add_orientation_rows( index_t row );
        [[nodiscard]] index_t nb_orientation_rows() const;
        // Writes w ( grad f( position ) . direction ) = rhs in `row`, with
        // the direction in world coordinates. False when no cell interpolates
        // data at the position.
        bool add_directional_derivative_row( index_t row,
            const Point< dimension >& position,
            const Vector< dimension >& direction, double weight, double rhs );
        // The D rows of a gradient datum (not zero) used for its orientation
        // only; false, with nothing written, when no cell interpolates data
        // at the position.
        bool add_normal_rows( index_t row, const Point< dimension >& position,
            const Vector< dimension >& gradient, double weight,
            double value_range );

        ComputationGrid< dimension >& grid_;
        const DataConstraintsManager< dimension >& data_constraints_;
        index_t nb_value_nodes_;
        index_t nb_computation_nodes_;
        local_index_t nb_derivatives_;
        double node_weight_;
        double smoothing_factor_ { 1. };
        CurvatureWeighting curvature_weighting_ {
            CurvatureWeighting::equation_count
        };
        double unit_free_node_weight_ { 0. };
        bool orientation_data_used_ { false };
        bool gradient_magnitude_used_ { true };
        LinearSolver solver_;
        std::array< double, NB_DERIVATIVES > derivative_contributions_;
    };

    // volume^(1/D) of the grid: the length that the unit-free weights make
    // every other length relative to.
    template < index_t dimension >
    [[nodiscard]] double extent_length( const Grid< dimension >& grid );

    // The node weight of CurvatureWeighting::unit_free on the grid, for
    // value points whose weights' squares sum to `sum_squared_weights`.
    template < index_t dimension >
    [[nodiscard]] double unit_free_curvature_weight(
        const Grid< dimension >& grid, double sum_squared_weights );

    // The weight of the curvature equations relative to the data: 1 with few
    // equations per value point, decreasing to 0.04 with many. Throws without
    // value points.
    [[nodiscard]] double regularization_weight(
        index_t nb_equations_from_computation_nodes, index_t nb_value_points );
} // namespace quarn::internal
