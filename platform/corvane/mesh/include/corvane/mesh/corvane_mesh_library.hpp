#pragma once

#include <corvane/basic/library.hpp>

namespace quarn
{
    // Start-up of the mesh layer; call initialize() once before using meshes.
    class CorvaneMeshLibrary : public Library
    {
    public:
        static void initialize();

    private:
        friend class Library;
        CorvaneMeshLibrary() = default;

        void do_initialize() override;
    };
} // namespace quarn
