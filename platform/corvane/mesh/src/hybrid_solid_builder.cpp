/*
 * Builder for hybrid solids that turns each fixed-size element constructor into a call to the base
 * SolidMeshBuilder's create_polyhedron with the matching PolyhedronType. The array size in each
 * signature fixes the number of vertices per element at compile time, so a wrong vertex count
 * cannot reach create_polyhedron through these methods. The builder is bound to the HybridSolid
 * passed at construction, and only the three-dimensional version is instantiated.
 */
#include <corvane/mesh/hybrid_solid_builder.hpp>

namespace quarn
{
    // The solid is handed to the base builder, which performs the edits.
    template < index_t dimension >
    HybridSolidBuilder< dimension >::HybridSolidBuilder(
        HybridSolid< dimension >& mesh )
        : SolidMeshBuilder< dimension > { mesh }
    {
    }

    template < index_t dimension >
    std::unique_ptr< HybridSolidBuilder< dimension > >
    HybridSolidBuilder< dimension >::create( HybridSolid< dimension >& mesh )
    {
        return std::make_unique< HybridSolidBuilder >( mesh );
    }

    template < index_t dimension >
    index_t HybridSolidBuilder< dimension >::create_tetrahedron(
        const std::array< index_t, 4 >& vertices )
    {
        // The returned index is whatever create_polyhedron gives for the new element; the same
        // holds for the hexahedron, prism and pyramid variants below.
        return this->create_polyhedron( PolyhedronType::tetrahedron, vertices );
    }

    template < index_t dimension >
    index_t HybridSolidBuilder< dimension >::create_hexahedron(
        const std::array< index_t, 8 >& vertices )
    {
        return this->create_polyhedron( PolyhedronType::hexahedron, vertices );
    }

    template < index_t dimension >
    index_t HybridSolidBuilder< dimension >::create_prism(
        const std::array< index_t, 6 >& vertices )
    {
        return this->create_polyhedron( PolyhedronType::prism, vertices );
    }

    template < index_t dimension >
    index_t HybridSolidBuilder< dimension >::create_pyramid(
        const std::array< index_t, 5 >& vertices )
    {
        return this->create_polyhedron( PolyhedronType::pyramid, vertices );
    }

    template class HybridSolidBuilder< 3 >;
} // namespace quarn
