/*
 * Builds and applies a multigrid V-cycle. build_levels turns the finest matrix into a chain of
 * levels: on lattices each coarser level comes from a quadratic-spline transfer and a Galerkin
 * product, and once positions fail it falls back to aggregation; it stops at MAX_COARSEST_SIZE
 * unknowns, MAX_NB_LEVELS levels, or when aggregation cannot coarsen. Each level keeps its
 * inverted diagonal, a spectral bound for Chebyshev smoothing and work vectors sized here, so that
 * apply allocates nothing. cycle recurses from level 0 through pre-smoothing, restriction,
 * recursion, prolongation and post-smoothing; the last level is one dense product.
 */
#include "multigrid/multigrid_preconditioner.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>

#include <absl/strings/str_cat.h>

#include <corvane/basic/parallel_for.hpp>

#include "matrices/dense_pseudo_inverse.hpp"
#include "memory/huge_pages.hpp"
#include "matrices/galerkin_product.hpp"
#include "matrices/symmetric_rows.hpp"
#include "multigrid/aggregation_prolongation.hpp"
#include "multigrid/lattice_galerkin_product.hpp"
#include "multigrid/lattice_prolongation.hpp"
#include "multigrid/multigrid_levels.hpp"
#include <corvane/basic/parallel_sums.hpp>

namespace
{
    using quarn::index_t;
    using quarn::NO_ID;
    using quarn::detail::SparseRows;

    // Small enough for a dense pseudo-inverse.
    constexpr index_t MAX_COARSEST_SIZE = 400;
    // Checked after a level is complete, so levels_ never holds more than this many levels.
    constexpr std::size_t MAX_NB_LEVELS = 16;
    // A level that shrinks less than this is not worth its cost.
    constexpr double MIN_COARSENING = 0.7;
    // The smoother damps the part of the spectrum of D⁻¹A above its upper
    // bound divided by this ratio; the coarse levels take the rest. With
    // grid levels, 10 took 12 iterations where 20 took 14 and 40 took 19.
    constexpr double SMOOTHING_RANGE = 10;
    // Degree of the smoothing polynomial: a third product by the matrix
    // saved a few iterations but cost more time than it saved.
    constexpr int SMOOTHING_DEGREE = 2;
    // Power steps estimating the spectrum of the coarse levels, and the
    // margin over the estimate (it approaches the largest eigenvalue from
    // below; the smoother amplifies what lies above its bound).
    constexpr int POWER_STEPS = 15;
    constexpr double POWER_MARGIN = 1.1;

    // Adds every entry whose column is the row, so duplicate diagonal entries are summed; a row
    // without one keeps 0, which the inversion later maps to 0.
    std::vector< double > diagonal_of( const SparseRows& matrix )
    {
        std::vector< double > diagonal( matrix.nb_rows, 0. );
        quarn::parallel_for( matrix.nb_rows,
            [&]( index_t row )
            {
                for ( auto p = matrix.row_starts[row];
                      p < matrix.row_starts[row + 1]; p++ )
                {
                    if ( matrix.columns[p] == row )
                    {
                        diagonal[row] += matrix.values[p];
                    }
                }
            } );
        return diagonal;
    }

    std::vector< double > absolute_row_sums( const SparseRows& matrix )
    {
        std::vector< double > sums( matrix.nb_rows, 0. );
        quarn::parallel_for( matrix.nb_rows,
            [&]( index_t row )
            {
                for ( auto p = matrix.row_starts[row];
                      p < matrix.row_starts[row + 1]; p++ )
                {
                    sums[row] += std::abs( matrix.values[p] );
                }
            } );
        return sums;
    }

    // Gershgorin bound of D⁻¹A: tight for the difference operators met here.
    double gershgorin_bound( std::span< const double > absolute_row_sums,
        std::span< const double > inverse_diagonal )
    {
        // Maximum over rows of the sum of |a_ij| over a_ii: a row 2, -1, -1 gives 4 / 2 = 2. Rows
        // with a zero inverse diagonal contribute 0.
        double bound { 0 };
        for ( std::size_t row = 0; row < absolute_row_sums.size(); row++ )
        {
            bound = std::max(
                bound, absolute_row_sums[row] * inverse_diagonal[row] );
        }
        // An empty matrix or all-zero terms fall back to 1, so the smoother's lower bound and its
        // divisions stay finite.
        return bound > 0 ? bound : 1.;
    }

    // Largest eigenvalue of D⁻¹A by power steps on D^-½ A D^-½, with a
    // margin, capped by the Gershgorin bound. The bound alone suits the
    // finest level, whose rows are plain difference stencils, but on coarse
    // Galerkin levels it was found up to 10⁴ times too large, which leaves
    // the smoother nearly idle there.
    double estimated_spectral_bound(
        const std::function< void(
            std::span< const double >, std::span< double > ) >& multiply,
        std::span< const double > inverse_diagonal, double gershgorin )
    {
        const auto size = static_cast< index_t >( inverse_diagonal.size() );
        std::vector< double > scale( size );
        std::vector< double > vector( size );
        std::vector< double > scaled( size );
        std::vector< double > product( size );
        quarn::parallel_for( size,
            [&]( index_t i )
            {
                // Scaling by D^-½ on both sides gives a symmetric matrix similar to D⁻¹A, so its
                // Rayleigh quotients approach the wanted largest eigenvalue from below.
                scale[i] = std::sqrt( inverse_diagonal[i] );
                // Deterministic values spread over [-1, 1].
                auto bits = ( std::uint64_t { i } + 1 ) * 0x9E3779B97F4A7C15ULL;
                bits ^= bits >> 31;
                bits *= 0xBF58476D1CE4E5B9ULL;
                bits ^= bits >> 29;
                // bits >> 11 keeps 53 bits, below 2^53, so times 2^-52 it lies in [0, 2) and minus
                // 1 in [-1, 1). Each value depends only on its index, so the start vector and the
                // estimate do not depend on threading.
                vector[i] = static_cast< double >( bits >> 11 ) * 0x1p-52 - 1.;
            } );
        double estimate { 0 };
        for ( int step = 0; step < POWER_STEPS; step++ )
        {
            quarn::parallel_for(
                size, [&]( index_t i ) { scaled[i] = scale[i] * vector[i]; } );
            // multiply receives S v; scaling its product by S below completes S A S v.
            multiply( scaled, product );
            const auto [norm2, rayleigh] = quarn::parallel_sums< 2 >( size,
                [&]( index_t i, auto& sums )
                {
                    product[i] *= scale[i];
                    sums[0] += vector[i] * vector[i];
                    sums[1] += vector[i] * product[i];
                } );
            // A zero norm, or NaN, which also fails the test, ends the estimate with the
            // Gershgorin bound.
            if ( !( norm2 > 0 ) )
            {
                return gershgorin;
            }
            estimate = rayleigh / norm2;
            // The product becomes the next iterate without normalisation; the quotient rayleigh /
            // norm2 does not depend on the vector's scale.
            std::swap( vector, product );
        }
        // An estimate of 2 gives min(gershgorin, 2.2); a non-positive estimate, as from a zero
        // matrix, keeps the Gershgorin bound.
        return estimate > 0 ? std::min( gershgorin, POWER_MARGIN * estimate )
                            : gershgorin;
    }

} // namespace

namespace quarn::detail
{
    // With dimension 0, build_levels never takes the lattice path and aggregates from the finest
    // level on.
    MultigridPreconditioner::MultigridPreconditioner( SparseRows matrix )
    {
        levels_.emplace_back();
        levels_.back().matrix = std::move( matrix );
        build_levels( 0, {} );
    }

    // The positions are copied into a vector that build_levels consumes as it coarsens.
    MultigridPreconditioner::MultigridPreconditioner( SymmetricRows matrix,
        index_t dimension, std::span< const std::int32_t > positions )
    {
        levels_.emplace_back();
        levels_.back().symmetric = std::move( matrix );
        build_levels( dimension, { positions.begin(), positions.end() } );
    }

    MultigridPreconditioner::MultigridPreconditioner( StencilNormalMatrix matrix,
        index_t dimension, std::vector< std::int32_t > positions )
    {
        levels_.emplace_back();
        levels_.back().stencil.emplace( std::move( matrix ) );
        build_levels( dimension, std::move( positions ) );
    }

    // Only a stencil finest level can match: same row count, then every row's active flag compared
    // one by one.
    bool MultigridPreconditioner::fits(
        const StencilNormalMatrix& matrix ) const
    {
        const auto& finest = levels_.front();
        if ( !finest.stencil || finest.stencil->nb_rows() != matrix.nb_rows() )
        {
            return false;
        }
        for ( index_t v = 0; v < matrix.nb_rows(); v++ )
        {
            if ( finest.stencil->is_active( v ) != matrix.is_active( v ) )
            {
                return false;
            }
        }
        return true;
    }

    // Recomputes only level 0's inverse diagonal and Gershgorin bound, as build_levels does for
    // it; transfers, coarse matrices, work vectors and the coarsest inverse stay as built, so
    // callers check fits( matrix ) first.
    void MultigridPreconditioner::replace_finest( StencilNormalMatrix matrix )
    {
        auto& finest = levels_.front();
        finest.stencil.emplace( std::move( matrix ) );
        finest.inverse_diagonal = finest.stencil->diagonal();
        for ( auto& entry : finest.inverse_diagonal )
        {
            // A non-positive diagonal entry gets 0, which leaves that unknown out of the
            // smoother's updates.
            entry = entry > 0 ? 1. / entry : 0.;
        }
        finest.spectral_bound = gershgorin_bound(
            finest.stencil->absolute_row_sums(), finest.inverse_diagonal );
    }

    void MultigridPreconditioner::build_levels(
        index_t dimension, std::vector< std::int32_t > positions )
    {
        // Each pass completes levels_.back() with its diagonal, bound and vectors, then either
        // stops or appends the next coarser level and goes round again.
        while ( true )
        {
            auto& level = levels_.back();
            const auto size = level.size();
            const auto stencil = level.stencil.has_value();
            const auto lattice = level.lattice.has_value();
            // True for every level not stored as a plain SparseRows matrix; only these take the
            // lattice path below.
            const auto symmetric
                = level.symmetric.nb_rows() > 0 || stencil || lattice;
            // Inverted in place: no second vector held through the level.
            level.inverse_diagonal = stencil ? level.stencil->diagonal()
                : lattice                    ? level.lattice->diagonal()
                : symmetric                  ? level.symmetric.diagonal()
                                             : diagonal_of( level.matrix );
            for ( auto& entry : level.inverse_diagonal )
            {
                entry = entry > 0 ? 1. / entry : 0.;
            }
            level.spectral_bound = gershgorin_bound( stencil
                    ? level.stencil->absolute_row_sums()
                    : lattice   ? level.lattice->absolute_row_sums()
                    : symmetric ? level.symmetric.absolute_row_sums()
                                : absolute_row_sums( level.matrix ),
                level.inverse_diagonal );
            // On coarse levels the power estimate, capped by the bound just computed, replaces it;
            // level 0 keeps the Gershgorin bound.
            if ( levels_.size() > 1 )
            {
                level.spectral_bound = estimated_spectral_bound(
                    [&level]( std::span< const double > x,
                        std::span< double > y ) { level.multiply( x, y ); },
                    level.inverse_diagonal, level.spectral_bound );
            }
            // The finest level's right-hand side and solution are those
            // the preconditioner is applied to.
            for ( auto* vector : { &level.rhs, &level.solution, &level.residual,
                      &level.update, &level.scratch } )
            {
                // Level 0 keeps rhs and solution empty, since cycle is given apply's r and z for
                // them; coarse levels need both as targets of restriction and recursion.
                if ( levels_.size() > 1
                    || ( vector != &level.rhs && vector != &level.solution ) )
                {
                    resize_with_huge_pages( *vector, size );
                }
            }
            // Tested after the diagonal is set, so the coarsest level has it for the scaled
            // pseudo-inverse. A level of 350 unknowns stops here.
            if ( size <= MAX_COARSEST_SIZE || levels_.size() >= MAX_NB_LEVELS )
            {
                break;
            }
            if ( dimension > 0 && symmetric )
            {
                auto coarse_positions
                    = quadratic_spline_coarsening( dimension, positions );
                // Positions hold dimension values per node: 3000 values in dimension 3 are 1000
                // coarse nodes.
                const auto nb_coarse = coarse_positions
                    ? coarse_positions->size() / dimension
                    : 0;
                // The transfer is attempted only when the coarse lattice keeps at most 0.7 of the
                // unknowns (at most 700 nodes for size 1000); only then is positions handed to
                // create, which may still give nullopt.
                auto transfer = coarse_positions
                        && static_cast< double >( nb_coarse )
                            <= MIN_COARSENING * size
                    ? SplineTransfer::create(
                        dimension, std::move( positions ), *coarse_positions )
                    : std::nullopt;
                // A stencil level's product is taken row by row from the stencil and gives
                // LatticeRows below it; when it gives nullopt, the branches further down try.
                if ( transfer && stencil )
                {
                    auto coarse = lattice_stencil_galerkin_product(
                        *level.stencil, dimension, *transfer,
                        *coarse_positions );
                    if ( coarse )
                    {
                        level.transfer = std::move( transfer );
                        positions = std::move( *coarse_positions );
                        // transfer and positions are stored before emplace_back, which may
                        // reallocate levels_ and leave the reference level dangling.
                        levels_.emplace_back();
                        levels_.back().lattice = std::move( *coarse );
                        continue;
                    }
                }
                // A LatticeRows level gives SymmetricRows below it.
                if ( transfer && lattice )
                {
                    auto coarse = lattice_symmetric_galerkin_product(
                        *level.lattice, dimension, *transfer,
                        *coarse_positions );
                    if ( coarse )
                    {
                        level.transfer = std::move( transfer );
                        positions = std::move( *coarse_positions );
                        levels_.emplace_back();
                        levels_.back().symmetric = std::move( *coarse );
                        continue;
                    }
                }
                // Remaining grid case, also reached by stencil and lattice levels whose own
                // product failed: half of the coarse matrix is formed, then symmetrised.
                // SymmetricRows levels first try the lattice product with factor 0.5, then the
                // explicit product from the transfer's matrix.
                if ( transfer )
                {
                    auto half = stencil || lattice
                        ? std::nullopt
                        : lattice_upper_galerkin_product( level.symmetric, 0.5,
                            dimension, *transfer, *coarse_positions );
                    if ( !half )
                    {
                        const auto prolongation = transfer->matrix();
                        const auto restriction = transpose( prolongation );
                        if ( stencil || lattice )
                        {
                            // Stencil and lattice levels have no upper-half product here, so the
                            // whole R A P is formed from their full rows.
                            half = galerkin_product( restriction,
                                stencil ? level.stencil->full()
                                        : level.lattice->full(),
                                prolongation );
                            // A whole product: halved for symmetrised.
                            for ( auto& value : half->values )
                            {
                                value *= 0.5;
                            }
                        }
                        else
                        {
                            half = level.symmetric.upper_galerkin_product(
                                restriction, prolongation, 0.5 );
                        }
                    }
                    level.transfer = std::move( transfer );
                    positions = std::move( *coarse_positions );
                    // Each path to this line has scaled its product by 0.5 before symmetrised.
                    auto coarse = symmetrised( *half );
                    levels_.emplace_back();
                    levels_.back().symmetric = std::move( coarse );
                    continue;
                }
                if ( coarse_positions )
                {
                    // Moved into a transfer that could not be made: these
                    // positions are no lattice.
                    dimension = 0;
                }
            }
            // Not a grid after all: aggregate by the couplings from here.
            dimension = 0;
            // From here this level and every later one are plain SparseRows, since dimension stays
            // 0; the compact form is dropped so that size() and multiply read level.matrix.
            if ( stencil )
            {
                level.matrix = level.stencil->full();
                level.stencil.reset();
            }
            else if ( lattice )
            {
                level.matrix = level.lattice->full();
                level.lattice.reset();
            }
            else if ( symmetric )
            {
                level.matrix = level.symmetric.full();
                level.symmetric = {};
            }
            auto prolongation
                = aggregation_prolongation( level.matrix, MIN_COARSENING );
            // When aggregation cannot coarsen enough, this level becomes the coarsest, however
            // large.
            if ( !prolongation )
            {
                break;
            }
            level.prolongation = std::move( *prolongation );
            // Coarse matrix Pᵀ A P from the whole matrix, symmetric when A is.
            auto coarse = galerkin_product( transpose( level.prolongation ),
                level.matrix, level.prolongation );
            levels_.emplace_back();
            levels_.back().matrix = std::move( coarse );
        }

        // Once the coarse products no longer need the double values, so that
        // the copies are not held beside their temporaries.
        for ( auto& level : levels_ )
        {
            if ( level.symmetric.nb_rows() > 0 )
            {
                level.symmetric.round_values();
            }
        }

        // Pseudo-inverse of the diagonally scaled coarsest matrix: its
        // corrections are orthogonal to the free directions in the inner
        // product of the diagonal, as those of the smoother are.
        const auto& coarsest = levels_.back();
        // The coarsest level can be any of the four forms: a finest stencil of at most 400
        // unknowns is never coarsened.
        const auto coarsest_matrix = coarsest.stencil
            ? coarsest.stencil->full()
            : coarsest.lattice                 ? coarsest.lattice->full()
            : coarsest.symmetric.nb_rows() > 0 ? coarsest.symmetric.full()
                                               : coarsest.matrix;
        // Dense over the coarsest size: 400 unknowns give 160 000 values, more if the level cap or
        // failed aggregation ended the loop early.
        coarsest_inverse_ = diagonally_scaled_pseudo_inverse(
            coarsest_matrix, coarsest.inverse_diagonal );
        // The cycle reads the coarse levels in single precision only.
        for ( std::size_t level = 1; level < levels_.size(); level++ )
        {
            // Level 0 keeps its double values, which the public multiply reads; the cycle's
            // products on it use the rounded ones.
            levels_[level].symmetric.keep_rounded_values_only();
        }
    }

    std::string MultigridPreconditioner::level_sizes() const
    {
        std::string sizes;
        for ( const auto& level : levels_ )
        {
            // Gives, for example, "1000 (5000), 250 (1200)".
            absl::StrAppend( &sizes, sizes.empty() ? "" : ", ", level.size(),
                " (", level.nb_entries(), ")" );
        }
        return sizes;
    }

    double MultigridPreconditioner::operator_complexity() const
    {
        return detail::operator_complexity( levels_ );
    }

    void MultigridPreconditioner::apply(
        std::span< const double > r, std::span< double > z )
    {
        // Level 0 works on r and z directly; z is overwritten.
        cycle( 0, r, z );
    }

    void MultigridPreconditioner::cycle( std::size_t level_id,
        std::span< const double > rhs, std::span< double > solution )
    {
        auto& level = levels_[level_id];
        if ( level_id + 1 == levels_.size() )
        {
            // No smoothing on the coarsest level: its solution is the pseudo-inverse times rhs.
            multiply_dense( coarsest_inverse_, rhs, solution );
            return;
        }
        const auto size = level.size();
        // The cycle starts from zero, so the residual is rhs itself; the pre-smoother keeps it up
        // to date for the restriction.
        std::fill( solution.begin(), solution.end(), 0. );
        std::copy( rhs.begin(), rhs.end(), level.residual.begin() );
        smooth( level, solution, true );

        auto& coarse = levels_[level_id + 1];
        if ( level.transfer )
        {
            // Each level restricts through whatever it built: a spline transfer on lattices,
            // otherwise the transpose of its aggregation prolongation.
            level.transfer->restrict_to( level.residual, coarse.rhs );
        }
        else
        {
            level.prolongation.multiply_transposed( level.residual, coarse.rhs );
        }
        cycle( level_id + 1, coarse.rhs, coarse.solution );
        if ( level.transfer )
        {
            level.transfer->prolong( coarse.solution, level.update );
        }
        else
        {
            level.prolongation.multiply( coarse.solution, level.update );
        }
        // Subtracting A times the correction keeps the residual exact for the post-smoother, which
        // does not update it.
        level.multiply_in_cycle( level.update, level.scratch );
        parallel_for( size,
            [&]( index_t i )
            {
                solution[i] += level.update[i];
                level.residual[i] -= level.scratch[i];
            } );
        smooth( level, solution, false );
    }

    // Chebyshev iteration on D⁻¹A from a zero correction: adds the
    // correction to the solution and, when asked, brings the residual up to
    // date (one more product).
    void MultigridPreconditioner::smooth(
        Level& level, std::span< double > solution, bool update_residual )
    {
        const auto size = level.size();
        const auto upper = level.spectral_bound;
        // Chebyshev interval from upper / 10 to upper: upper 2 gives lower 0.2, centre 1.1,
        // half_width 0.9, sigma about 1.222 and rho about 0.818.
        const auto lower = upper / SMOOTHING_RANGE;
        const auto centre = 0.5 * ( upper + lower );
        const auto half_width = 0.5 * ( upper - lower );
        const auto sigma = centre / half_width;
        auto rho = 1. / sigma;
        // The direction lives in level.update; cycle rewrites update by prolongation after the
        // pre-smoother and before reading it.
        auto& direction = level.update;
        parallel_for( size,
            [&]( index_t i )
            {
                direction[i]
                    = level.inverse_diagonal[i] * level.residual[i] / centre;
                solution[i] += direction[i];
            } );
        // Without the residual update the final product would serve only the residual, so it is
        // skipped: two products before the coarse correction, one after.
        const auto nb_products
            = update_residual ? SMOOTHING_DEGREE : SMOOTHING_DEGREE - 1;
        for ( int step = 1; step <= nb_products; step++ )
        {
            level.multiply_in_cycle( direction, level.scratch );
            // Each step subtracts A times the direction from the residual; only steps before the
            // last form a new direction, so the solution always receives SMOOTHING_DEGREE
            // directions.
            const auto last = step == SMOOTHING_DEGREE;
            // Chebyshev recurrence: with sigma 1.222 and rho 0.818, next_rho is about 0.615, keep
            // about 0.503 and push about 1.367.
            const auto next_rho = 1. / ( 2. * sigma - rho );
            const auto keep = next_rho * rho;
            const auto push = 2. * next_rho / half_width;
            parallel_for( size,
                [&]( index_t i )
                {
                    level.residual[i] -= level.scratch[i];
                    if ( !last )
                    {
                        direction[i] = keep * direction[i]
                            + push * level.inverse_diagonal[i]
                                * level.residual[i];
                        solution[i] += direction[i];
                    }
                } );
            rho = next_rho;
        }
    }
} // namespace quarn::detail
