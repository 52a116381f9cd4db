#pragma once

#include <corvane/basic/library.hpp>

namespace quarn
{
    // Start-up of the model modifier library: brings up the model layer whose
    // blocks it splits.
    class CommonModifierModelLibrary : public Library
    {
    public:
        static void initialize();

    private:
        friend class Library;
        CommonModifierModelLibrary() = default;

        void do_initialize() override;
    };
} // namespace quarn
