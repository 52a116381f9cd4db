#pragma once

#include <array>

#include <corvane/geometry/frame.hpp>
#include <corvane/geometry/point.hpp>
#include <corvane/geometry/vector.hpp>

namespace quarn
{
    // Relabels the axes of a frame G as those of a frame F: axis k of F is
    // matched with the axis direction(k) of G, with the sign orientation of
    // that G axis.
    //
    // Matching rule: axes are compared by |cosine| so that their lengths do
    // not bias the match; the pairs are taken greedily by decreasing |cosine|
    // (ties to the lower F axis, then the lower G axis) until every axis is
    // used once, so the matching is always a permutation.
    template < index_t dimension >
    class FrameTransform
    {
    public:
        FrameTransform(
            const Frame< dimension >& from, const Frame< dimension >& to );

        // The axis of G matched with axis `axis` of F.
        [[nodiscard]] local_index_t direction( local_index_t axis ) const
        {
            return directions_[axis];
        }

        // +1 or -1: the sign of the cosine between axis `axis` of G and the F
        // axis it is matched with (+1 for a zero cosine).
        [[nodiscard]] int orientation( local_index_t axis ) const
        {
            return orientations_[axis];
        }

        // Component k of the result is orientation(direction(k)) times
        // component direction(k) of the input.
        [[nodiscard]] Point< dimension > apply(
            const Point< dimension >& point ) const;

        [[nodiscard]] Vector< dimension > apply(
            const Vector< dimension >& vector ) const;

        // Direction k of the result is orientation(direction(k)) times
        // direction direction(k) of the input; the vectors themselves are
        // not re-expressed.
        [[nodiscard]] Frame< dimension > apply(
            const Frame< dimension >& frame ) const;

    private:
        std::array< local_index_t, dimension > directions_;
        std::array< int, dimension > orientations_;
    };

    extern template class FrameTransform< 3 >;
} // namespace quarn
