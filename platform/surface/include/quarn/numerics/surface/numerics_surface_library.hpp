#pragma once

#include <corvane/basic/library.hpp>

namespace quarn
{
    // Start-up of the surface library: call initialize() once before anything
    // else of the library; it brings up the platform's mesh layer.
    class NumericsSurfaceLibrary : public Library
    {
    public:
        static void initialize();

    private:
        friend class Library;
        NumericsSurfaceLibrary() = default;

        void do_initialize() override;
    };
} // namespace quarn
