/*
 * Creates tetrahedra in a TetrahedralSolid by wrapping it in the generic solid mesh builder. Only
 * the three-dimensional version is compiled here.
 */
#include <corvane/mesh/tetrahedral_solid_builder.hpp>

namespace quarn
{
    template < index_t dimension >
    TetrahedralSolidBuilder< dimension >::TetrahedralSolidBuilder(
        TetrahedralSolid< dimension >& mesh )
        : SolidMeshBuilder< dimension > { mesh }
    {
    }

    template < index_t dimension >
    std::unique_ptr< TetrahedralSolidBuilder< dimension > >
    TetrahedralSolidBuilder< dimension >::create(
        TetrahedralSolid< dimension >& mesh )
    {
        return std::make_unique< TetrahedralSolidBuilder >( mesh );
    }

    template < index_t dimension >
    index_t TetrahedralSolidBuilder< dimension >::create_tetrahedron(
        const std::array< index_t, 4 >& vertices )
    {
        // Passes the four vertex indices to the base's generic polyhedron creation, tagged as a
        // tetrahedron, and returns the index the base gives the new polyhedron.
        return this->create_polyhedron( PolyhedronType::tetrahedron, vertices );
    }

    template class TetrahedralSolidBuilder< 3 >;
} // namespace quarn
