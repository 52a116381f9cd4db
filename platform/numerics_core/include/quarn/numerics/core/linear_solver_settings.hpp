#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include <corvane/basic/common.hpp>
#include <quarn/numerics/core/linear_solver.hpp>

// Namespace quarn::internal holds what the installed headers declare for
// the project's own libraries, apps and benchmarks, not for users: here the
// solver's tuning, report and system descriptions. quarn::detail holds what
// a library keeps to itself (its sources, tests and benchmarks), declared
// only in headers that are not installed.
namespace quarn::internal
{
    enum struct LinearSolverMethod : std::uint8_t
    {
        // Sparse Cholesky when its factor fits in the memory and time
        // budgets below, preconditioned conjugate gradients otherwise.
        automatic,
        cholesky,
        conjugate_gradient
    };

    // Tuning of LinearSolver::solve, for tests and benchmarks; the defaults
    // are what the libraries use.
    struct LinearSolverSettings
    {
        LinearSolverMethod method { LinearSolverMethod::automatic };
        // Largest Cholesky factor (values and indices, as estimated by the
        // symbolic analysis) that the automatic choice accepts: with the
        // normal matrix and its permuted copy beside it, a million-unknown
        // solve then stays within about 1.5 GiB.
        std::size_t factor_memory_budget { std::size_t { 1 } << 30 };
        // Largest cost of the factorisation that the automatic choice
        // accepts, as this ratio times N^1.5 operations for N unknowns.
        // Nested dissection of a planar problem (a 2D grid, a surface) grows
        // as N^1.5 (measured ratios 140 to 170 on 2D grids), and there the
        // factorisation beats conjugate gradients, whose iterations grow as
        // N. A 3D grid or mesh grows as N² (ratios from 2500 at 16³ up) and
        // conjugate gradients were measured faster from a few thousand
        // unknowns on.
        double factor_flops_ratio { 600 };
        // Tikhonov weight of the Cholesky factorisation, relative to each
        // diagonal entry, pulling the unknowns towards their starting values:
        // it makes the factorisation of a rank-deficient system possible and
        // decides its free directions. Iterative refinement then removes its
        // bias on well-posed systems.
        double relative_regularization { 1e-12 };
        // Stops when the normal-equation residual, relative to the
        // right-hand side, falls below this.
        double cg_tolerance { 1e-10 };
        // And below this share of the first residual: a solve warm-started
        // near its solution still makes this much progress, where the
        // tolerance alone may stop it at once with the error in the
        // smoothest directions, which the residual hardly shows, unchanged.
        double cg_min_residual_reduction { 1. };
        index_t cg_max_iterations { 20000 };
        // Keeps the multigrid levels of a grid solve for the next solve on
        // the same unknowns, which then only replaces the finest matrix:
        // for a series of systems whose weights differ a little (trials of
        // a smoothing factor), where the set-up would cost more than the
        // few iterations it saves.
        bool keep_multigrid_levels { false };
        // Conjugate gradients are preconditioned by algebraic multigrid from
        // this many unknowns on: its setup outweighs its fewer iterations
        // only on small systems.
        index_t multigrid_min_unknowns { 4096 };
        // Systems whose grid positions are known go straight to multigrid
        // from multigrid_min_unknowns on, without the symbolic analysis of a
        // factorisation: their grid levels were measured 3 to 6 times faster
        // than the factorisation from 10 000 unknowns on, in 2D and 3D. So
        // do systems described by vertex blocks: on tetrahedral meshes of
        // 5 000 vertices, the factorisation was 4 to 20 times slower.
        // Other systems do so from this many unknowns on when the normal
        // matrix stores more than the given entries per unknown (meshes
        // whose factorisation is out of reach).
        index_t direct_max_unknowns { 150000 };
        double direct_max_entries_per_unknown { 20 };
    };

    // What the last solve did.
    struct LinearSolverReport
    {
        LinearSolverMethod method { LinearSolverMethod::automatic };
        // Free variables that appear in at least one equation.
        index_t nb_unknowns { 0 };
        // Stored entries of the lower half of the normal matrix.
        std::size_t nb_normal_nonzeros { 0 };
        // Whether the normal matrix was gathered node by node on the grid
        // of the variables' positions, rather than by the general assembly.
        bool normal_equations_on_grid { false };
        // Estimated by the symbolic analysis (0 without one).
        std::size_t nb_factor_nonzeros { 0 };
        // Floating-point operations of the factorisation, as estimated by the
        // symbolic analysis.
        double factor_flops { 0 };
        index_t iterations { 0 };
        // Levels of the multigrid preconditioner (0 without one).
        index_t multigrid_levels { 0 };
        // Relative regularisation finally used by the factorisation (0 for
        // conjugate gradients, which need none).
        double regularization { 0 };
        // |AᵀA x − Aᵀb| / |Aᵀb| over the unknowns, without regularisation
        // (the absolute value when Aᵀb vanishes).
        double relative_residual { 0 };
        bool success { false };
        // Wall-clock time of forming the normal equations, of the symbolic
        // analysis, and of the factorisation and solves or the iterations.
        double normal_equations_seconds { 0 };
        double analysis_seconds { 0 };
        double numeric_seconds { 0 };
        // Of which the set-up of a multigrid preconditioner.
        double preconditioner_seconds { 0 };
    };

    // Applies to the following solves of that solver.
    void set_linear_solver_settings(
        LinearSolver& solver, const LinearSolverSettings& settings );

    // Grid-vertex indices of the variables on a regular grid of dimension
    // 1 to 3, `dimension` values each, variable after variable. The multigrid
    // preconditioner then coarsens the grid itself, by two along each axis,
    // with prolongations smooth enough for curvature rows. An empty list
    // returns to coarsening by the matrix alone. Applies to the following
    // solves.
    void set_linear_solver_grid_positions( LinearSolver& solver,
        index_t dimension, std::vector< index_t > positions );

    // Second-difference rows on the lattice of the grid positions, given by
    // their pattern instead of coefficients: for each variable v and each
    // direction d whose bit is set in masks[v], the row
    //     weights[d] ( x( v - d ) - 2 x( v ) + x( v + d ) ) = 0
    // over the variables at those lattice positions (which must exist).
    // Large grid systems then apply these rows' normal equations as a
    // stencil, with the coefficient rows as a sparse correction, and store
    // no coefficient for them; small ones add them as coefficient rows.
    struct GridStencilRows
    {
        static constexpr index_t MAX_DIRECTIONS = 15;

        std::vector< std::array< int, 3 > > directions;
        std::vector< double > weights;
        // Per variable, a bit per direction.
        std::vector< std::uint16_t > masks;
    };

    // Needs the grid positions (set_linear_solver_grid_positions); empty
    // masks forget the rows. Applies to the following solves.
    void set_linear_solver_grid_stencil(
        LinearSolver& solver, GridStencilRows rows );

    // What the vertices of a mesh system span. A surface's factor stays
    // small (its fronts grow like those of a 2D grid): the factorisation is
    // tried first, as for a system of unknown structure. A solid's fronts
    // grow too fast: its large systems go to the vertex multigrid.
    enum struct VertexMesh
    {
        solid,
        surface
    };

    // The variables of a mesh system: block_size consecutive variables for
    // each of nb_vertices vertices, vertex after vertex from variable 0
    // (block_size at most 16). Variables after them, such as the free
    // parameters of a constraint, go with the one vertex they share rows
    // with. The multigrid preconditioner then aggregates whole vertices,
    // carrying their unknowns along the couplings between vertices (plain
    // copies, rotations, reflections or permutations of the unknowns), and
    // smooths vertex by vertex: its iterations barely grow with the mesh.
    // The factorisation orders whole vertices, block_size times fewer nodes
    // for the same fill. A block_size of 0 returns to coarsening and ordering
    // by the matrix alone. Applies to the following solves.
    void set_linear_solver_vertex_blocks( LinearSolver& solver,
        index_t block_size, index_t nb_vertices,
        VertexMesh mesh = VertexMesh::solid );

    // A complex least-squares system on a surface's vertices: variables 2k
    // and 2k+1 are the real and imaginary parts of vertex k's unknown, and
    // each complex row comes as two real rows, its real and imaginary parts
    // (a conformal map's Cauchy-Riemann rows). Declares the vertex blocks of
    // set_linear_solver_vertex_blocks( solver, 2, nb_vertices, surface ),
    // and lets the factorisation work on the Hermitian matrix of the complex
    // unknowns: half the memory and operations of its real form. A system
    // whose normal matrix turns out not to have that form, or whose vertices
    // have one part locked and not the other, is factorised in real form.
    void set_linear_solver_complex_vertices(
        LinearSolver& solver, index_t nb_vertices );

    // Where the vertices of a mesh system lie, one point per vertex declared
    // by set_linear_solver_vertex_blocks or
    // set_linear_solver_complex_vertices (declared before). The
    // factorisation then orders a large system by cutting the mesh with
    // planes rather than by partitioning its graph: a fraction of the time
    // for nearly the same fill. An empty list forgets them. Applies to the
    // following solves.
    void set_linear_solver_vertex_points(
        LinearSolver& solver, std::vector< std::array< double, 3 > > points );

    [[nodiscard]] const LinearSolverReport& linear_solver_report(
        const LinearSolver& solver );

    // For rows assembled by several threads: appends whole blocks of
    // coefficients, in order, as add_coefficient would one by one, without
    // copying them.
    void add_linear_solver_coefficient_blocks( LinearSolver& solver,
        std::vector< std::vector< LinearSolver::Coefficient > > blocks );
} // namespace quarn::internal
