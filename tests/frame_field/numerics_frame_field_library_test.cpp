/*
 * Checks through the Singleton registry that NumericsFrameFieldLibrary::initialize also
 * initializes the model and modifier libraries it depends on.
 */
#include <quarn/numerics/frame_field/numerics_frame_field_library.hpp>

#include <gtest/gtest.h>

#include <corvane/model/corvane_model_library.hpp>
#include <quarn/common/modifier_model/common_modifier_model_library.hpp>

namespace
{
    template < typename L >
    bool is_initialized()
    {
        // A library that was never registered comes back null.
        const auto* library = quarn::Singleton::instance< L >();
        return library != nullptr && library->is_initialized();
    }

    TEST( NumericsFrameFieldLibrary, InitializesItselfTheModelAndTheModifier )
    {
        quarn::NumericsFrameFieldLibrary::initialize();
        // A second call must neither throw nor undo the first.
        quarn::NumericsFrameFieldLibrary::initialize();
        EXPECT_TRUE( is_initialized< quarn::NumericsFrameFieldLibrary >() );
        EXPECT_TRUE( is_initialized< quarn::CorvaneModelLibrary >() );
        EXPECT_TRUE( is_initialized< quarn::CommonModifierModelLibrary >() );
    }
} // namespace
