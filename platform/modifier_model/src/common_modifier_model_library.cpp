/*
 * Initializes the library under the name CommonModifierModel. Its start-up initializes the model
 * library it depends on.
 */
#include <quarn/common/modifier_model/common_modifier_model_library.hpp>

#include <corvane/model/corvane_model_library.hpp>

namespace quarn
{
    void CommonModifierModelLibrary::initialize()
    {
        initialize_library< CommonModifierModelLibrary >(
            "CommonModifierModel" );
    }

    void CommonModifierModelLibrary::do_initialize()
    {
        CorvaneModelLibrary::initialize();
    }
} // namespace quarn
