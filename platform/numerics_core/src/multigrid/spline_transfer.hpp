#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include <corvane/basic/common.hpp>

#include "matrices/sparse_rows.hpp"

namespace quarn::detail
{
    // The prolongation of quadratic_spline_coarsening (weights 1/4, 3/4,
    // 3/4, 1/4 along each axis) applied from the lattice positions instead
    // of stored entries: about 100 bytes less per fine node, and as much
    // again for its transpose while the coarse matrix is formed.
    class SplineTransfer
    {
    public:
        // Nothing when the fine positions are not distinct.
        [[nodiscard]] static std::optional< SplineTransfer > create(
            index_t dimension, std::vector< std::int32_t > fine_positions,
            std::span< const std::int32_t > coarse_positions );

        [[nodiscard]] index_t nb_fine() const
        {
            return nb_fine_;
        }

        [[nodiscard]] index_t nb_coarse() const
        {
            return nb_coarse_;
        }

        [[nodiscard]] std::span< const std::int32_t > fine_positions() const
        {
            return fine_positions_;
        }

        // fine = P coarse, in parallel.
        void prolong( std::span< const double > coarse,
            std::span< double > fine ) const;

        // coarse = Pᵀ fine, in parallel, each coarse sum in a fixed order.
        void restrict_to( std::span< const double > fine,
            std::span< double > coarse ) const;

        // visit( fine, weight ) for the fine nodes of a coarse function.
        template < typename Visitor >
        void for_each_fine( index_t coarse, Visitor&& visit ) const
        {
            std::array< std::int64_t, 3 > first {};
            for ( index_t axis = 0; axis < dimension_; axis++ )
            {
                first[axis] = 2
                        * static_cast< std::int64_t >(
                            coarse_positions_[std::size_t { coarse }
                                    * dimension_
                                + axis] )
                    - 1 - fine_.lowest[axis];
            }
            const auto size_z = dimension_ == 3 ? 4 : 1;
            const auto size_y = dimension_ >= 2 ? 4 : 1;
            for ( int z = 0; z < size_z; z++ )
            {
                const auto pz = first[2] + z;
                if ( dimension_ == 3 && ( pz < 0 || pz >= fine_.extent[2] ) )
                {
                    continue;
                }
                for ( int y = 0; y < size_y; y++ )
                {
                    const auto py = first[1] + y;
                    if ( dimension_ >= 2
                        && ( py < 0 || py >= fine_.extent[1] ) )
                    {
                        continue;
                    }
                    for ( int x = 0; x < 4; x++ )
                    {
                        const auto px = first[0] + x;
                        if ( px < 0 || px >= fine_.extent[0] )
                        {
                            continue;
                        }
                        const auto fine = fine_.node(
                            px * fine_.stride[0] + py * fine_.stride[1]
                            + pz * fine_.stride[2] );
                        if ( fine == NO_ID )
                        {
                            continue;
                        }
                        visit( fine,
                            WEIGHTS[x] * ( dimension_ >= 2 ? WEIGHTS[y] : 1. )
                                * ( dimension_ == 3 ? WEIGHTS[z] : 1. ) );
                    }
                }
            }
        }

        // The stored prolongation, for the coarsening paths that need it.
        [[nodiscard]] SparseRows matrix() const;

    private:
        static constexpr std::array< double, 4 > WEIGHTS { 0.25, 0.75, 0.75,
            0.25 };

        // Dense index of a box of lattice nodes.
        struct Box
        {
            std::array< std::int64_t, 3 > lowest {};
            std::array< std::int64_t, 3 > extent { 1, 1, 1 };
            std::array< std::int64_t, 3 > stride {};
            // Node at each box index; empty when node = index.
            std::vector< index_t > nodes;

            [[nodiscard]] index_t node( std::int64_t linear ) const
            {
                return nodes.empty()
                    ? static_cast< index_t >( linear )
                    : nodes[static_cast< std::size_t >( linear )];
            }
        };

        // Box over the positions; false when two coincide.
        static bool index_box( Box& box, index_t dimension,
            std::span< const std::int32_t > positions, std::int64_t margin );

        index_t dimension_ { 0 };
        index_t nb_fine_ { 0 };
        index_t nb_coarse_ { 0 };
        std::vector< std::int32_t > fine_positions_;
        std::vector< std::int32_t > coarse_positions_;
        Box fine_;
        Box coarse_;
    };
} // namespace quarn::detail
