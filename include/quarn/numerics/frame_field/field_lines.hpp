#pragma once

#include <memory>

#include <corvane/mesh/edged_curve.hpp>

namespace quarn
{
    class FrameField;

    // Streamlines of a frame field for inspection: polylines of 11 points
    // that start at interior solid vertices and step along one frame axis,
    // matching the axes of the frame of the nearest vertex at every step.
    // Seeds are spread by a per-vertex, per-axis distance to the lines
    // already drawn, so a second call only adds lines where the first left
    // room. The frame field must outlive this object and keep its frames
    // while it is used.
    class FieldLines
    {
    public:
        explicit FieldLines( const FrameField& frame_field );
        FieldLines( FieldLines&& other ) noexcept;
        FieldLines( const FieldLines& ) = delete;
        FieldLines& operator=( const FieldLines& ) = delete;
        ~FieldLines();

        // Steps are half the mean tetrahedron edge length times the length
        // of the stored frame direction. A line whose next point comes
        // nearest to a border vertex, or to a vertex lying near an earlier
        // line of the matching axis, is dropped whole.
        [[nodiscard]] std::unique_ptr< EdgedCurve< 3 > > compute_lines();

    private:
        class Impl;
        std::unique_ptr< Impl > impl_;
    };
} // namespace quarn
