#include "multigrid_solve.hpp"

#include <vector>

#include <corvane/basic/corvane_exception.hpp>

#include "petsc_check.hpp"

namespace
{
    using quarn::index_t;
    using quarn::detail::petsc_check;
    using quarn::detail::PetscHandle;

    // Stops when the normal-equation residual, relative to its right-hand
    // side, falls below this: the single-process solver's tolerance.
    constexpr double RELATIVE_TOLERANCE = 1e-10;
    constexpr PetscInt MAX_ITERATIONS = 10000;
    // Each process keeps at least this many vertices per axis on the
    // coarsest level, for the ghost layers to fit.
    constexpr index_t MIN_COARSE_VERTICES_PER_PROCESS = 4;

    // The coarsest grid is solved exactly, so that the iterations do
    // not grow with the grid. PETSc's own factorisation took a minute
    // and 300 MiB on a 26³ grid (100³ cells halved twice), the sparse
    // direct solver that PETSc links to 4 s. That solver spread over
    // all processes adds up the pieces of its factor in the order their
    // messages arrive, which moved the last bits of the function from
    // run to run: each process factorises the whole coarse matrix on
    // its own instead, every run in the same order.
    void use_redundant_coarse_factorization( PC preconditioner )
    {
        KSP coarse { nullptr };
        PC coarse_preconditioner { nullptr };
        petsc_check( PCMGGetCoarseSolve( preconditioner, &coarse ), "solve" );
        petsc_check( KSPSetType( coarse, KSPPREONLY ), "solve" );
        petsc_check( KSPGetPC( coarse, &coarse_preconditioner ), "solve" );
        petsc_check(
            PCSetType( coarse_preconditioner, PCREDUNDANT ), "solve" );
#ifdef PETSC_HAVE_MUMPS
        KSP factorization { nullptr };
        PC factorization_preconditioner { nullptr };
        petsc_check( PCRedundantGetKSP( coarse_preconditioner, &factorization ),
            "solve" );
        petsc_check(
            KSPGetPC( factorization, &factorization_preconditioner ), "solve" );
        petsc_check(
            PCSetType( factorization_preconditioner, PCLU ), "solve" );
        petsc_check( PCFactorSetMatSolverType(
                         factorization_preconditioner, MATSOLVERMUMPS ),
            "solve" );
#endif
    }

    // PETSc's default parallel product PᵀAP took 550 MiB per process
    // where computing it all at once took 352 (2 processes, 480 000
    // vertices), for a third more time: memory decides how many
    // machines a grid needs. Sequential products have no such option.
    void use_lean_galerkin_products( MPI_Comm communicator )
    {
        int nb_processes { 1 };
        MPI_Comm_size( communicator, &nb_processes );
        PetscBool chosen { PETSC_FALSE };
        petsc_check(
            PetscOptionsHasName( nullptr, nullptr, "-matptap_via", &chosen ),
            "solve" );
        if ( nb_processes > 1 && !chosen )
        {
            petsc_check(
                PetscOptionsSetValue( nullptr, "-matptap_via", "allatonce" ),
                "solve" );
        }
    }

    // Chebyshev iterations on Jacobi smooth as well as on SOR here for
    // less than half the time (measured on a 64³ grid), and do the same
    // on any number of processes, where SOR sweeps only its own rows.
    void use_jacobi_smoothers( PC preconditioner )
    {
        PetscInt levels { 0 };
        petsc_check( PCMGGetLevels( preconditioner, &levels ), "solve" );
        for ( PetscInt level = 1; level < levels; ++level )
        {
            KSP smoother { nullptr };
            PC smoother_preconditioner { nullptr };
            petsc_check(
                PCMGGetSmoother( preconditioner, level, &smoother ), "solve" );
            petsc_check(
                KSPGetPC( smoother, &smoother_preconditioner ), "solve" );
            petsc_check(
                PCSetType( smoother_preconditioner, PCJACOBI ), "solve" );
        }
    }

} // namespace

namespace quarn::detail
{
    PetscInt multigrid_levels( std::span< const index_t > cells_number,
        std::span< const index_t > nb_slabs )
    {
        PetscInt levels { 1 };
        std::vector< index_t > cells(
            cells_number.begin(), cells_number.end() );
        while ( true )
        {
            for ( std::size_t axis = 0; axis < cells.size(); ++axis )
            {
                if ( cells[axis] % 2 != 0
                    || cells[axis] / 2 + 1
                        < MIN_COARSE_VERTICES_PER_PROCESS * nb_slabs[axis] )
                {
                    return levels;
                }
            }
            for ( auto& count : cells )
            {
                count /= 2;
            }
            ++levels;
        }
    }

    DistributedSolveReport solve_by_multigrid( MPI_Comm communicator, DM layout,
        PetscInt levels, Mat matrix, Vec rhs, Vec solution )
    {
        PetscHandle< KSP, KSPDestroy > solver;
        petsc_check( KSPCreate( communicator, &solver ), "solve" );
        petsc_check( KSPSetType( solver, KSPCG ), "solve" );
        petsc_check( KSPSetOperators( solver, matrix, matrix ), "solve" );
        // The hierarchy of grids comes from the layout; the operators
        // are ours, made coarse by Galerkin products.
        petsc_check( KSPSetDM( solver, layout ), "solve" );
        petsc_check( KSPSetDMActive( solver, PETSC_FALSE ), "solve" );
        petsc_check(
            KSPSetNormType( solver, KSP_NORM_UNPRECONDITIONED ), "solve" );
        petsc_check( KSPSetTolerances( solver, RELATIVE_TOLERANCE,
                         PETSC_DEFAULT, PETSC_DEFAULT, MAX_ITERATIONS ),
            "solve" );
        PC preconditioner { nullptr };
        petsc_check( KSPGetPC( solver, &preconditioner ), "solve" );
        petsc_check( PCSetType( preconditioner, PCMG ), "solve" );
        petsc_check(
            PCMGSetLevels( preconditioner, levels, nullptr ), "solve" );
        petsc_check(
            PCMGSetGalerkin( preconditioner, PC_MG_GALERKIN_BOTH ), "solve" );
        // With V-cycles the iterations grew with the levels (23 on 3
        // levels, 38 on 5 and 6, on 100³ to 160³ grids): trilinear
        // interpolation is barely accurate enough for the fourth-order
        // operator of curvature rows. W-cycles visit the coarse levels
        // more often and kept them at 22 on 5 levels.
        petsc_check(
            PCMGSetCycleType( preconditioner, PC_MG_CYCLE_W ), "solve" );
        use_jacobi_smoothers( preconditioner );
        use_redundant_coarse_factorization( preconditioner );
        use_lean_galerkin_products( communicator );
        petsc_check( KSPSetFromOptions( solver ), "solve" );
        petsc_check( KSPSolve( solver, rhs, solution ), "solve" );

        KSPConvergedReason reason;
        PetscInt iterations { 0 };
        PetscReal residual { 0. };
        PetscReal rhs_norm { 0. };
        PetscInt nb_levels { 0 };
        KSPGetConvergedReason( solver, &reason );
        KSPGetIterationNumber( solver, &iterations );
        KSPGetResidualNorm( solver, &residual );
        VecNorm( rhs, NORM_2, &rhs_norm );
        PCMGGetLevels( preconditioner, &nb_levels );
        DistributedSolveReport report { static_cast< index_t >( iterations ),
            static_cast< index_t >( nb_levels ),
            rhs_norm > 0. ? residual / rhs_norm : 0. };
        if ( reason < 0 )
        {
            throw CorvaneException { "[DistributedCurvatureMinimization::"
                                     "compute_scalar_function] The linear "
                                     "solve failed (conjugate gradients, ",
                report.iterations, " iterations, relative residual ",
                report.relative_residual, ", PETSc reason ",
                static_cast< int >( reason ), ")" };
        }
        return report;
    }
} // namespace quarn::detail
