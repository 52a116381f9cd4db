#include "../parameterization/frame_field_parameterization_impl.hpp"

#include <corvane/basic/corvane_exception.hpp>

namespace quarn
{
    // Placeholder until the extraction stages are joined here.
    BRep FrameFieldParameterization::Impl::extract_elements() const
    {
        throw CorvaneException { "[FrameFieldParameterization::extract_"
                                 "elements] Not available yet." };
    }
} // namespace quarn
