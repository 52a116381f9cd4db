#pragma once

#include <corvane/basic/library.hpp>

namespace quarn
{
    // Start-up of the frame-field library: call initialize() once before
    // anything else of the library; it brings up the platform's model layer
    // and the model modifier that conditions block meshes.
    class NumericsFrameFieldLibrary : public Library
    {
    public:
        static void initialize();

    private:
        friend class Library;
        NumericsFrameFieldLibrary() = default;

        void do_initialize() override;
    };
} // namespace quarn
