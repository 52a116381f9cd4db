#pragma once

#include <array>
#include <memory>

#include <corvane/mesh/hybrid_solid.hpp>
#include <corvane/mesh/solid_mesh_builder.hpp>

namespace quarn
{
    template < index_t dimension >
    class HybridSolidBuilder : public SolidMeshBuilder< dimension >
    {
    public:
        explicit HybridSolidBuilder( HybridSolid< dimension >& mesh );

        [[nodiscard]] static std::unique_ptr< HybridSolidBuilder > create(
            HybridSolid< dimension >& mesh );

        // Each returns the new polyhedron's index (the former count); the
        // vertex orders are those of the tables in solid_mesh.hpp.
        index_t create_tetrahedron( const std::array< index_t, 4 >& vertices );
        index_t create_hexahedron( const std::array< index_t, 8 >& vertices );
        index_t create_prism( const std::array< index_t, 6 >& vertices );
        index_t create_pyramid( const std::array< index_t, 5 >& vertices );
        // Any kind, for copies and readers; the count of vertices must be
        // the kind's.
        using SolidMeshBuilder< dimension >::create_polyhedron;
    };

    extern template class HybridSolidBuilder< 3 >;
} // namespace quarn
