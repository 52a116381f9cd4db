/*
 * Builds a signed permutation of axes that best aligns one frame's directions with another's, then
 * applies it to points, vectors and frames. The constructor computes the cosine between every pair
 * of source and target directions and greedily pairs the most parallel unused ones. directions_
 * records, for each source axis, its matched target axis. orientations_, indexed by target axis,
 * records the sign of that cosine. The apply overloads then only reorder and flip components; they
 * do no rotation or scaling.
 */
#include <corvane/geometry/frame_transform.hpp>

#include <cmath>

namespace quarn
{
    namespace
    {
        template < index_t dimension >
        std::array< double, dimension > inverse_lengths(
            const Frame< dimension >& frame )
        {
            std::array< double, dimension > result;
            for ( local_index_t axis = 0; axis < dimension; axis++ )
            {
                const auto length = frame.direction( axis ).length();
                // A null axis matches nothing better than anything else.
                result[axis] = length > 1e-30 ? 1. / length : 0.;
            }
            return result;
        }
    } // namespace

    template < index_t dimension >
    FrameTransform< dimension >::FrameTransform(
        const Frame< dimension >& from, const Frame< dimension >& to )
    {
        const auto from_inverse_lengths = inverse_lengths( from );
        const auto to_inverse_lengths = inverse_lengths( to );
        std::array< std::array< double, dimension >, dimension > cosines;
        for ( local_index_t k = 0; k < dimension; k++ )
        {
            for ( local_index_t m = 0; m < dimension; m++ )
            {
                // Cosine of the angle between source axis k and target axis m, independent of
                // their lengths.
                cosines[k][m] = from.direction( k ).dot( to.direction( m ) )
                    * from_inverse_lengths[k] * to_inverse_lengths[m];
            }
        }
        std::array< bool, dimension > from_used {};
        std::array< bool, dimension > to_used {};
        // Each round pairs the largest |cosine| among unused axes, so after `dimension` rounds
        // every axis on both sides is paired exactly once. With the identity as `from` and `to`
        // directions (0,1,0), (-1,0,0), (0,0,1): source 0 goes to target 1 with sign -1, source 1
        // to target 0 with sign 1, and source 2 to target 2.
        for ( local_index_t pair = 0; pair < dimension; pair++ )
        {
            local_index_t best_k { NO_LID };
            local_index_t best_m { NO_LID };
            double best { 0 };
            for ( local_index_t k = 0; k < dimension; k++ )
            {
                if ( from_used[k] )
                {
                    continue;
                }
                for ( local_index_t m = 0; m < dimension; m++ )
                {
                    if ( to_used[m] )
                    {
                        continue;
                    }
                    const auto candidate = std::fabs( cosines[k][m] );
                    // The NO_LID check takes the first unused pair even when its cosine is 0. Each
                    // round therefore finds a pair, since one unused axis remains on each side. On
                    // ties the first pair scanned is kept.
                    if ( best_k == NO_LID || candidate > best )
                    {
                        best = candidate;
                        best_k = k;
                        best_m = m;
                    }
                }
            }
            from_used[best_k] = true;
            to_used[best_m] = true;
            directions_[best_k] = best_m;
            // Indexed by target axis, so the apply overloads read the sign through directions_.
            orientations_[best_m] = cosines[best_k][best_m] < 0 ? -1 : 1;
        }
    }

    template < index_t dimension >
    Point< dimension > FrameTransform< dimension >::apply(
        const Point< dimension >& point ) const
    {
        Point< dimension > result;
        for ( local_index_t k = 0; k < dimension; k++ )
        {
            const auto m = directions_[k];
            // Result coordinate k takes input coordinate m, flipped when the matched cosine was
            // negative.
            result.set_value( k, orientations_[m] * point.value( m ) );
        }
        return result;
    }

    template < index_t dimension >
    Vector< dimension > FrameTransform< dimension >::apply(
        const Vector< dimension >& vector ) const
    {
        // Reuses the point version on the same components; vectors are only reordered and flipped,
        // never translated.
        return Vector< dimension > { apply(
            static_cast< const Point< dimension >& >( vector ) ) };
    }

    template < index_t dimension >
    Frame< dimension > FrameTransform< dimension >::apply(
        const Frame< dimension >& frame ) const
    {
        Frame< dimension > result;
        for ( local_index_t k = 0; k < dimension; k++ )
        {
            const auto m = directions_[k];
            // Direction k of the result is input direction m, flipped by the same sign as
            // coordinates.
            result.set_direction( k,
                frame.direction( m )
                    * static_cast< double >( orientations_[m] ) );
        }
        return result;
    }

    template class FrameTransform< 3 >;
} // namespace quarn
