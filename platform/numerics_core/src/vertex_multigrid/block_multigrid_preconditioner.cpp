/*
 * Builds the multigrid hierarchy and applies one V-cycle per call to apply. Each constructor sets
 * up the finest level, then build_levels alternates prepare_smoothing on the newest level with a
 * coarsening step. It stops when a level is small enough, the level count reaches its limit or the
 * aggregates no longer shrink the level enough. The coarsest level gets a dense pseudo-inverse
 * when it is small enough; otherwise it is only smoothed. apply and cycle read and write the work
 * vectors stored in every Level, so calls must not overlap.
 */
#include "vertex_multigrid/block_multigrid_preconditioner.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include <Eigen/Dense>

#include <absl/strings/str_cat.h>

#include <corvane/basic/parallel_for.hpp>

#include "matrices/dense_pseudo_inverse.hpp"
#include "matrices/galerkin_product.hpp"
#include "multigrid/multigrid_levels.hpp"
#include "vertex_multigrid/block_aggregation.hpp"
#include "vertex_multigrid/copies_coarsening.hpp"
#include "vertex_multigrid/transported_prolongation.hpp"
#include <corvane/basic/parallel_sums.hpp>

namespace
{
    using quarn::index_t;
    using quarn::detail::BlockDiagonalInverse;
    using quarn::detail::SparseRows;
    using quarn::detail::UnknownBlocks;

    // Small enough for a dense pseudo-inverse.
    constexpr index_t MAX_COARSEST_SIZE = 400;
    // A coarsest level that stopped shrinking above this size is smoothed
    // rather than solved densely.
    constexpr index_t MAX_DENSE_SIZE = 2000;
    // Counts the finest level too.
    constexpr std::size_t MAX_NB_LEVELS = 16;
    // A level that shrinks less than this is not worth its cost.
    constexpr double MIN_COARSENING = 0.7;
    // The smoother damps the part of the spectrum of D⁻¹A above its upper
    // bound divided by this ratio; the coarse levels take the rest.
    constexpr double SMOOTHING_RANGE = 10;
    // Products with D⁻¹ per smoothing pass.
    constexpr int SMOOTHING_DEGREE = 2;
    // Conjugate-gradient steps estimating the spectrum of D⁻¹A, and the
    // margin over the estimate (it approaches the largest eigenvalue from
    // below, and the smoother amplifies what lies above its bound).
    constexpr int ESTIMATION_STEPS = 12;
    constexpr double ESTIMATION_MARGIN = 1.1;

    // Largest eigenvalue of D⁻¹A, with a margin: the largest Ritz value of
    // block-Jacobi preconditioned conjugate gradients from a deterministic
    // right-hand side, read off their Lanczos tridiagonal matrix. Power
    // steps, as many, were found up to a third below it on the stiff
    // blocks of constraint rows, which made the cycle indefinite.
    // The four work vectors of the given size are overwritten.
    template < typename Multiply >
    double estimated_spectral_bound( const Multiply& multiply,
        const UnknownBlocks& blocks, const BlockDiagonalInverse& inverse,
        std::span< double > residual, std::span< double > preconditioned,
        std::span< double > direction, std::span< double > product )
    {
        const auto size = static_cast< index_t >( residual.size() );
        quarn::parallel_for( size,
            [&]( index_t i )
            {
                // Deterministic values spread over [-1, 1].
                auto bits = ( std::uint64_t { i } + 1 ) * 0x9E3779B97F4A7C15ULL;
                bits ^= bits >> 31;
                bits *= 0xBF58476D1CE4E5B9ULL;
                bits ^= bits >> 29;
                residual[i]
                    = static_cast< double >( bits >> 11 ) * 0x1p-52 - 1.;
            } );
        // The first search direction is the preconditioned residual D⁻¹ r.
        inverse.apply( blocks, residual, preconditioned );
        std::copy(
            preconditioned.begin(), preconditioned.end(), direction.begin() );
        auto [rz] = quarn::parallel_sums< 1 >( size,
            [&]( index_t i, auto& sums )
            { sums[0] += residual[i] * preconditioned[i]; } );
        std::vector< double > steps;
        std::vector< double > betas;
        // A zero residual ends the steps early.
        for ( int step = 0; step < ESTIMATION_STEPS && rz > 0; step++ )
        {
            multiply( direction, product );
            const auto [curvature] = quarn::parallel_sums< 1 >( size,
                [&]( index_t i, auto& sums )
                { sums[0] += direction[i] * product[i]; } );
            // The negated test also stops on a NaN curvature.
            if ( !( curvature > 0 ) )
            {
                break;
            }
            // Step length of conjugate gradients: (r·z) / (d·A d).
            steps.push_back( rz / curvature );
            quarn::parallel_for( size,
                [&]( index_t i )
                { residual[i] -= steps.back() * product[i]; } );
            inverse.apply( blocks, residual, preconditioned );
            const auto [new_rz] = quarn::parallel_sums< 1 >( size,
                [&]( index_t i, auto& sums )
                { sums[0] += residual[i] * preconditioned[i]; } );
            // Ratio of successive r·z, which weights the old direction in the next one.
            betas.push_back( new_rz / rz );
            rz = new_rz;
            const auto beta = betas.back();
            quarn::parallel_for( size,
                [&]( index_t i )
                { direction[i] = preconditioned[i] + beta * direction[i]; } );
        }
        const auto nb_steps = static_cast< Eigen::Index >( steps.size() );
        if ( nb_steps == 0 )
        {
            // No usable step leaves the bound at 1, the value for D⁻¹A equal to the identity.
            return 1.;
        }
        Eigen::MatrixXd lanczos = Eigen::MatrixXd::Zero( nb_steps, nb_steps );
        for ( Eigen::Index k = 0; k < nb_steps; k++ )
        {
            // Lanczos tridiagonal from the gradient coefficients: diagonal 1/α_k +
            // β_{k−1}/α_{k−1}, off-diagonal √β_k/α_k. With one step of α = 0.5 it is [2], giving a
            // bound of 2.2.
            lanczos( k, k )
                = 1. / steps[k] + ( k > 0 ? betas[k - 1] / steps[k - 1] : 0. );
            if ( k + 1 < nb_steps )
            {
                lanczos( k, k + 1 ) = std::sqrt( betas[k] ) / steps[k];
                lanczos( k + 1, k ) = lanczos( k, k + 1 );
            }
        }
        const auto largest
            = Eigen::SelfAdjointEigenSolver< Eigen::MatrixXd > { lanczos,
                  Eigen::EigenvaluesOnly }
                  .eigenvalues()
                  .maxCoeff();
        return largest > 0 ? ESTIMATION_MARGIN * largest : 1.;
    }

    // Consecutive blocks of all block_size slots.
    UnknownBlocks vertex_blocks( index_t block_size, index_t nb_vertices )
    {
        // Slot numbers run 0 … k−1 within each vertex; for k = 3 and two vertices they are
        // 0,1,2,0,1,2.
        std::vector< std::uint8_t > slots;
        slots.reserve( std::size_t { nb_vertices } * block_size );
        for ( index_t vertex = 0; vertex < nb_vertices; vertex++ )
        {
            for ( index_t j = 0; j < block_size; j++ )
            {
                slots.push_back( static_cast< std::uint8_t >( j ) );
            }
        }
        return quarn::detail::consecutive_unknown_blocks( block_size,
            std::vector< index_t >( nb_vertices, block_size ),
            std::move( slots ) );
    }

    // Diagonal entries split over several stored entries are summed; a non-positive diagonal gets
    // 0.
    std::vector< double > inverse_diagonal_of( const SparseRows& matrix )
    {
        std::vector< double > inverse( matrix.nb_rows, 0. );
        for ( index_t row = 0; row < matrix.nb_rows; row++ )
        {
            double diagonal { 0 };
            for ( auto p = matrix.row_starts[row];
                  p < matrix.row_starts[row + 1]; p++ )
            {
                if ( matrix.columns[p] == row )
                {
                    diagonal += matrix.values[p];
                }
            }
            inverse[row] = diagonal > 0 ? 1. / diagonal : 0.;
        }
        return inverse;
    }
} // namespace

namespace quarn::detail
{
    BlockMultigridPreconditioner::BlockMultigridPreconditioner(
        SparseRows matrix, UnknownBlocks blocks )
    {
        // The finest level is always levels_[0], the one apply starts from.
        levels_.emplace_back();
        levels_.back().matrix = std::move( matrix );
        levels_.back().blocks = std::move( blocks );
        build_levels();
    }

    BlockMultigridPreconditioner::BlockMultigridPreconditioner(
        CopiesMatrix matrix )
    {
        const auto k = matrix.block_size;
        const auto nb_vertices = matrix.nb_vertices();
        levels_.emplace_back();
        levels_.back().copies = std::move( matrix );
        levels_.back().blocks = vertex_blocks( k, nb_vertices );
        build_levels();
    }

    void BlockMultigridPreconditioner::build_levels()
    {
        while ( true )
        {
            // The reference is taken again on each pass because push_back may move the levels; it
            // is not used after the push.
            auto& level = levels_.back();
            prepare_smoothing( level );
            if ( level.size() <= MAX_COARSEST_SIZE
                || levels_.size() >= MAX_NB_LEVELS )
            {
                break;
            }
            // A level on copies coarsens to copies again, so every level keeps the form of the
            // finest.
            auto coarse = level.on_copies() ? coarsen_copies_level( level )
                                            : coarsen_transported( level );
            if ( !coarse )
            {
                break;
            }
            levels_.push_back( std::move( *coarse ) );
        }
        auto& coarsest = levels_.back();
        // Above this size coarsest_inverse_ stays empty, and cycle smooths the coarsest level
        // instead.
        if ( coarsest.size() <= MAX_DENSE_SIZE )
        {
            if ( coarsest.on_copies() )
            {
                // The dense inverse needs the matrix by rows, so a copies level is expanded first.
                coarsest.matrix = coarsest.copies.rows();
            }
            coarsest_inverse_ = diagonally_scaled_pseudo_inverse(
                coarsest.matrix, inverse_diagonal_of( coarsest.matrix ) );
        }
        // Once the coarse products no longer need the double values. The
        // finest level keeps them for the products of the iterations.
        for ( std::size_t level = 0; level < levels_.size(); level++ )
        {
            if ( levels_[level].on_copies() )
            {
                levels_[level].copies.round_values( level == 0 );
            }
        }
    }

    void BlockMultigridPreconditioner::prepare_smoothing( Level& level )
    {
        const auto size = level.size();
        // The block inverse is built before the estimate, which applies it.
        level.inverse = level.on_copies()
            ? BlockDiagonalInverse { level.copies }
            : BlockDiagonalInverse { level.matrix, level.blocks };
        // The work vectors get their sizes here. The estimate below uses four of them as scratch,
        // and cycle overwrites them before reading.
        for ( auto* vector : { &level.rhs, &level.solution, &level.residual,
                  &level.update, &level.scaled, &level.scratch } )
        {
            vector->assign( size, 0. );
        }
        level.spectral_bound = estimated_spectral_bound(
            [&level]( std::span< const double > x, std::span< double > y )
            { level.multiply( x, y ); },
            level.blocks, level.inverse, level.rhs, level.solution,
            level.residual, level.update );
    }

    auto BlockMultigridPreconditioner::coarsen_copies_level( Level& level )
        -> std::optional< Level >
    {
        const auto aggregates = aggregate_blocks(
            copies_couplings( level.copies ), level.blocks );
        const auto k = level.copies.block_size;
        // For 1000 unknowns with k = 3, 240 aggregates give 720 coarse unknowns, above 700, so
        // coarsening stops.
        if ( aggregates.nb_aggregates * k > MIN_COARSENING * level.size() )
        {
            return std::nullopt;
        }
        auto coarsening = coarsen_copies( level.copies, aggregates );
        level.prolongation = std::move( coarsening.prolongation );
        level.restriction = std::move( coarsening.restriction );
        level.projections = std::move( coarsening.projections );
        Level coarse;
        coarse.copies = std::move( coarsening.coarse );
        coarse.blocks = vertex_blocks( k, coarse.copies.nb_vertices() );
        return coarse;
    }

    auto BlockMultigridPreconditioner::coarsen_transported( Level& level )
        -> std::optional< Level >
    {
        const auto aggregates = aggregate_blocks(
            block_couplings( level.matrix, level.blocks ), level.blocks );
        auto coarsening = transported_prolongation(
            level.matrix, level.blocks, aggregates );
        // The coarse size is the number of prolongation columns; the test runs before the costlier
        // smoothing and Galerkin product.
        if ( coarsening.prolongation.nb_columns
            > MIN_COARSENING * level.size() )
        {
            return std::nullopt;
        }
        level.prolongation = smoothed_prolongation(
            level.matrix, level.blocks, coarsening.prolongation );
        Level coarse;
        // The coarse matrix is Pᵀ A P with the smoothed P, which keeps it symmetric.
        coarse.matrix = galerkin_product(
            transpose( level.prolongation ), level.matrix, level.prolongation );
        coarse.blocks = std::move( coarsening.coarse_blocks );
        return coarse;
    }

    void BlockMultigridPreconditioner::Level::restrict_residual(
        std::span< double > coarse_rhs )
    {
        if ( !on_copies() )
        {
            prolongation.multiply_transposed( residual, coarse_rhs );
            return;
        }
        if ( projections.empty() )
        {
            multiply_copies(
                restriction, copies.block_size, residual, coarse_rhs );
            return;
        }
        // The projections act on a copy in scaled, free once pre-smoothing is done, so that the
        // residual survives for the correction.
        std::copy( residual.begin(), residual.end(), scaled.begin() );
        projections.apply( scaled );
        multiply_copies( restriction, copies.block_size, scaled, coarse_rhs );
    }

    void BlockMultigridPreconditioner::Level::prolong_solution(
        std::span< const double > coarse )
    {
        if ( !on_copies() )
        {
            prolongation.multiply( coarse, update );
            return;
        }
        multiply_copies( prolongation, copies.block_size, coarse, update );
        // The prolonged correction passes through the same projections as the restricted residual.
        projections.apply( update );
    }

    std::string BlockMultigridPreconditioner::level_sizes() const
    {
        std::string sizes;
        for ( const auto& level : levels_ )
        {
            absl::StrAppend( &sizes, sizes.empty() ? "" : ", ", level.size(),
                " in ", level.blocks.nb_blocks(), " blocks (",
                level.nb_entries(), ")" );
        }
        return sizes;
    }

    double BlockMultigridPreconditioner::operator_complexity() const
    {
        return detail::operator_complexity( levels_ );
    }

    void BlockMultigridPreconditioner::apply(
        std::span< const double > r, std::span< double > z )
    {
        auto& finest = levels_.front();
        std::copy( r.begin(), r.end(), finest.rhs.begin() );
        cycle( 0 );
        std::copy( finest.solution.begin(), finest.solution.end(), z.begin() );
    }

    void BlockMultigridPreconditioner::cycle( std::size_t level_id )
    {
        auto& level = levels_[level_id];
        const auto size = level.size();
        const auto coarsest = level_id + 1 == levels_.size();
        // A dense coarsest solve replaces smoothing entirely.
        if ( coarsest && !coarsest_inverse_.empty() )
        {
            multiply_dense( coarsest_inverse_, level.rhs, level.solution );
            return;
        }
        // Each cycle starts from a zero guess, so the residual starts equal to the right-hand
        // side.
        std::fill( level.solution.begin(), level.solution.end(), 0. );
        std::copy( level.rhs.begin(), level.rhs.end(), level.residual.begin() );
        // Pre-smoothing updates the residual only when a coarse correction follows.
        smooth( level, !coarsest );
        if ( coarsest )
        {
            return;
        }

        auto& coarse = levels_[level_id + 1];
        level.restrict_residual( coarse.rhs );
        cycle( level_id + 1 );
        level.prolong_solution( coarse.solution );
        // Subtracting A times the correction keeps the residual in step with the corrected
        // solution before post-smoothing.
        level.multiply_in_cycle( level.update, level.scratch );
        parallel_for( size,
            [&]( index_t i )
            {
                level.solution[i] += level.update[i];
                level.residual[i] -= level.scratch[i];
            } );
        // After post-smoothing the residual is no longer read, so its update is skipped.
        smooth( level, false );
    }

    // Chebyshev iteration on D⁻¹A from a zero correction: adds the
    // correction to the solution and, when asked, brings the residual up to
    // date (one more product).
    void BlockMultigridPreconditioner::smooth(
        Level& level, bool update_residual )
    {
        const auto size = level.size();
        const auto upper = level.spectral_bound;
        // The interval [upper/10, upper]. For upper = 2.2: lower 0.22, centre 1.21, half-width
        // 0.99, sigma ≈ 1.22, rho ≈ 0.82.
        const auto lower = upper / SMOOTHING_RANGE;
        const auto centre = 0.5 * ( upper + lower );
        const auto half_width = 0.5 * ( upper - lower );
        const auto sigma = centre / half_width;
        auto rho = 1. / sigma;
        auto& direction = level.update;
        level.inverse.apply( level.blocks, level.residual, level.scaled );
        parallel_for( size,
            [&]( index_t i )
            {
                // First Chebyshev step: the block-Jacobi correction scaled by 1/centre.
                direction[i] = level.scaled[i] / centre;
                level.solution[i] += direction[i];
            } );
        // With SMOOTHING_DEGREE = 2, one product feeds the second direction. The extra product
        // when asked brings the residual up to date with that last direction.
        const auto nb_products
            = update_residual ? SMOOTHING_DEGREE : SMOOTHING_DEGREE - 1;
        for ( int step = 1; step <= nb_products; step++ )
        {
            level.multiply_in_cycle( direction, level.scratch );
            // Chebyshev recurrence: each new direction keeps rho′·rho of the old one and adds
            // 2·rho′/half-width times D⁻¹ r.
            const auto next_rho = 1. / ( 2. * sigma - rho );
            const auto keep = next_rho * rho;
            const auto push = 2. * next_rho / half_width;
            parallel_for( size,
                [&]( index_t i ) { level.residual[i] -= level.scratch[i]; } );
            // On the extra residual-only product no new direction is formed.
            if ( step < SMOOTHING_DEGREE )
            {
                level.inverse.apply(
                    level.blocks, level.residual, level.scaled );
                parallel_for( size,
                    [&]( index_t i )
                    {
                        direction[i]
                            = keep * direction[i] + push * level.scaled[i];
                        level.solution[i] += direction[i];
                    } );
            }
            rho = next_rho;
        }
    }
} // namespace quarn::detail
