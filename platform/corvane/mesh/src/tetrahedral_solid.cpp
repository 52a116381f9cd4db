/*
 * Specializes the solid mesh for meshes made only of tetrahedra. It provides a factory, a fixed
 * type name, and a helper that turns a polyhedron's first four corners into a Tetrahedron. The
 * layout hooks reject any other polyhedron type on append. They do nothing on compaction or
 * reservation, because no per-polyhedron layout data is kept here. Only the three-dimensional form
 * is instantiated.
 */
#include <corvane/mesh/tetrahedral_solid.hpp>

#include <corvane/basic/corvane_exception.hpp>

namespace quarn
{
    template < index_t dimension >
    TetrahedralSolid< dimension >::TetrahedralSolid() = default;
    template < index_t dimension >
    TetrahedralSolid< dimension >::TetrahedralSolid(
        TetrahedralSolid&& ) noexcept = default;
    template < index_t dimension >
    TetrahedralSolid< dimension >& TetrahedralSolid< dimension >::operator=(
        TetrahedralSolid&& ) noexcept = default;
    template < index_t dimension >
    TetrahedralSolid< dimension >::~TetrahedralSolid() = default;

    template < index_t dimension >
    std::unique_ptr< TetrahedralSolid< dimension > >
    TetrahedralSolid< dimension >::create()
    {
        return std::make_unique< TetrahedralSolid >();
    }

    template < index_t dimension >
    std::string_view TetrahedralSolid< dimension >::type_name_static()
    {
        // The same name is returned for every instantiation; only dimension 3 is built below.
        return "TetrahedralSolid3D";
    }

    template < index_t dimension >
    std::string_view TetrahedralSolid< dimension >::type_name() const
    {
        return type_name_static();
    }

    template < index_t dimension >
    Tetrahedron TetrahedralSolid< dimension >::tetrahedron(
        index_t polyhedron ) const
    {
        // Corners are taken in stored order 0 to 3, so the Tetrahedron keeps the mesh's
        // orientation.
        return Tetrahedron { this->point(
                                 this->polyhedron_vertex( { polyhedron, 0 } ) ),
            this->point( this->polyhedron_vertex( { polyhedron, 1 } ) ),
            this->point( this->polyhedron_vertex( { polyhedron, 2 } ) ),
            this->point( this->polyhedron_vertex( { polyhedron, 3 } ) ) };
    }

    template < index_t dimension >
    void TetrahedralSolid< dimension >::append_layout( PolyhedronType type )
    {
        // Called for each appended polyhedron. Throwing here rejects any non-tetrahedron before it
        // enters the mesh.
        if ( type != PolyhedronType::tetrahedron )
        {
            throw CorvaneException {
                "[TetrahedralSolid::append_layout] A "
                "tetrahedral solid holds tetrahedra only."
            };
        }
    }

    // Nothing to compact: this class stores no layout data per polyhedron.
    template < index_t dimension >
    void TetrahedralSolid< dimension >::compact_layout(
        const std::vector< bool >& /*to_delete*/ )
    {
    }

    template < index_t dimension >
    void TetrahedralSolid< dimension >::reserve_layout(
        index_t /*nb_polyhedra*/ )
    {
    }

    template class TetrahedralSolid< 3 >;
} // namespace quarn
