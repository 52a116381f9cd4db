/*
 * Checks that calling the modifier model library's initialize twice leaves it initialized, and
 * that the model library is initialized as well, both reached through the singleton registry.
 */
#include <quarn/common/modifier_model/common_modifier_model_library.hpp>

#include <gtest/gtest.h>

#include <corvane/model/corvane_model_library.hpp>

TEST( CommonModifierModelLibrary, InitializesOnceWithTheModelLayer )
{
    quarn::CommonModifierModelLibrary::initialize();
    // A repeated call must be harmless; the assertions below only hold if the second call keeps
    // both libraries usable.
    quarn::CommonModifierModelLibrary::initialize();
    auto* library
        = quarn::Singleton::instance< quarn::CommonModifierModelLibrary >();
    ASSERT_NE( library, nullptr );
    EXPECT_TRUE( library->is_initialized() );
    auto* model = quarn::Singleton::instance< quarn::CorvaneModelLibrary >();
    ASSERT_NE( model, nullptr );
    EXPECT_TRUE( model->is_initialized() );
}
