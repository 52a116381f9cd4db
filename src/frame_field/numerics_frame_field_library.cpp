/*
 * Registers the NumericsFrameField library. Its own initialization first initializes the Corvane
 * model library and the common modifier model library it builds on.
 */
#include <quarn/numerics/frame_field/numerics_frame_field_library.hpp>

#include <corvane/model/corvane_model_library.hpp>
#include <quarn/common/modifier_model/common_modifier_model_library.hpp>

namespace quarn
{
    void NumericsFrameFieldLibrary::initialize()
    {
        initialize_library< NumericsFrameFieldLibrary >( "NumericsFrameField" );
    }

    void NumericsFrameFieldLibrary::do_initialize()
    {
        CorvaneModelLibrary::initialize();
        CommonModifierModelLibrary::initialize();
    }
} // namespace quarn
