#pragma once

#include <corvane/geometry/frame.hpp>
#include <quarn/numerics/frame_field/frame_field.hpp>

namespace quarn::detail
{
    // The tolerance of the extraction stages for merging, colocating and
    // snapping: a fifth of the element size, read from the frame of vertex 0
    // once the metric has been applied to the frame field.
    [[nodiscard]] inline Frame< 3 > extraction_tolerance_frame(
        const FrameField& frame_field )
    {
        return frame_field.frame( 0 ).rescale( 0.2 );
    }
} // namespace quarn::detail
