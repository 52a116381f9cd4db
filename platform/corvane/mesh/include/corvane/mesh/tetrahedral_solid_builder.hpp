/*
 * Declares the builder for a TetrahedralSolid: it offers every SolidMeshBuilder operation and adds
 * the creation of one tetrahedron from four vertex indices.
 */
#pragma once

#include <array>
#include <memory>

#include <corvane/mesh/solid_mesh_builder.hpp>
#include <corvane/mesh/tetrahedral_solid.hpp>

namespace quarn
{
    template < index_t dimension >
    class TetrahedralSolidBuilder : public SolidMeshBuilder< dimension >
    {
    public:
        explicit TetrahedralSolidBuilder( TetrahedralSolid< dimension >& mesh );

        [[nodiscard]] static std::unique_ptr< TetrahedralSolidBuilder > create(
            TetrahedralSolid< dimension >& mesh );

        // Returns the new tetrahedron's index (the former count).
        index_t create_tetrahedron( const std::array< index_t, 4 >& vertices );
    };

    extern template class TetrahedralSolidBuilder< 3 >;
} // namespace quarn
