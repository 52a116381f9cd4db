#pragma once

#include <corvane/basic/library.hpp>

namespace quarn
{
    // Start-up of the scalar-function library: call initialize() once before
    // anything else of the library; it brings up the platform's mesh layer.
    class NumericsScalarFunctionLibrary : public Library
    {
    public:
        static void initialize();

    private:
        friend class Library;
        NumericsScalarFunctionLibrary() = default;

        void do_initialize() override;
    };
} // namespace quarn
