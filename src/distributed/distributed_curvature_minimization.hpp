#pragma once

#include <array>
#include <memory>
#include <optional>
#include <span>

#include <mpi.h>

#include <corvane/geometry/point.hpp>
#include <corvane/mesh/light_regular_grid.hpp>

namespace quarn
{
    template < index_t dimension >
    struct DistributedValuePoint
    {
        Point< dimension > position;
        double value { 0. };
        double weight { 1. };
    };

    // The grid vertices one process owns: a box of `count` vertices per axis
    // from `first`.
    template < index_t dimension >
    struct VertexBox
    {
        std::array< index_t, dimension > first {};
        std::array< index_t, dimension > count {};
    };

    struct DistributedSolveReport
    {
        index_t iterations { 0 };
        index_t multigrid_levels { 0 };
        // Of the normal equations, relative to their right-hand side.
        double relative_residual { 0. };
    };

    // The curvature minimisation of a whole regular grid (every cell active)
    // split between the processes of an MPI communicator: each owns a box of
    // vertices and assembles the normal equations of its rows, and PETSc
    // solves them by conjugate gradients with geometric multigrid. The
    // equations and their weights are those of FDMCurvatureMinimization.
    // PETSc must be initialised (PetscSession). Every operation is collective.
    template < index_t dimension >
    class DistributedCurvatureMinimization
    {
    public:
        using VertexIndices = std::array< index_t, dimension >;

        // Every process gives the same grid.
        DistributedCurvatureMinimization( MPI_Comm communicator,
            const Point< dimension >& origin,
            const std::array< index_t, dimension >& cells_number,
            const std::array< double, dimension >& cells_length );
        DistributedCurvatureMinimization(
            const DistributedCurvatureMinimization& )
            = delete;
        DistributedCurvatureMinimization& operator=(
            const DistributedCurvatureMinimization& )
            = delete;
        ~DistributedCurvatureMinimization();

        // Each process passes the points it holds (one process may hold them
        // all); they go to the processes whose vertices their rows touch.
        // Points outside the grid count for the regularization weight, as in
        // the single-process solver, and produce no row.
        void set_value_points(
            std::span< const DistributedValuePoint< dimension > > points );

        // Assembles and solves. Throws CorvaneException without value
        // points, with fewer equations than nodes, or when the solve fails.
        [[nodiscard]] DistributedSolveReport compute_scalar_function();

        [[nodiscard]] const LightRegularGrid< dimension >& grid() const;
        [[nodiscard]] const VertexBox< dimension >& owned_vertices() const;
        // The computed value at an owned vertex or one at most two steps
        // from the owned box.
        [[nodiscard]] double value( const VertexIndices& vertex ) const;
        // The points whose closest vertex this process owns: every point
        // inside the grid belongs to exactly one process.
        [[nodiscard]] std::span< const DistributedValuePoint< dimension > >
        owned_value_points() const;
        // The computed function at one of the owned points: the
        // interpolation in the first cell that contains it.
        [[nodiscard]] double interpolate(
            const Point< dimension >& position ) const;

    private:
        class Impl;
        std::unique_ptr< Impl > impl_;
    };

    // Initialises PETSc (and MPI) for its lifetime; PETSc reads its options
    // from the command line.
    class PetscSession
    {
    public:
        PetscSession( int& argc, char**& argv );
        PetscSession( const PetscSession& ) = delete;
        PetscSession& operator=( const PetscSession& ) = delete;
        ~PetscSession();
    };
} // namespace quarn
