#pragma once

#include <corvane/basic/library.hpp>

namespace quarn
{
    // Start-up of the model layer: brings up the mesh layer it builds on.
    class CorvaneModelLibrary : public Library
    {
    public:
        static void initialize();

    private:
        friend class Library;
        CorvaneModelLibrary() = default;

        void do_initialize() override;
    };
} // namespace quarn
