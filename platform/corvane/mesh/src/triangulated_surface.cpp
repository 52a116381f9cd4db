/*
 * A surface mesh made of triangles, in 2D and 3D. Construction, moves and destruction are
 * defaulted, a factory hands the mesh out on the heap, and triangle() rebuilds a triangle's
 * geometry by looking up the points of the polygon's vertex indices.
 */
#include <corvane/mesh/triangulated_surface.hpp>

namespace quarn
{
    template < index_t dimension >
    TriangulatedSurface< dimension >::TriangulatedSurface() = default;
    template < index_t dimension >
    TriangulatedSurface< dimension >::TriangulatedSurface(
        TriangulatedSurface&& ) noexcept = default;
    template < index_t dimension >
    TriangulatedSurface< dimension >&
    TriangulatedSurface< dimension >::operator=(
        TriangulatedSurface&& ) noexcept = default;
    template < index_t dimension >
    TriangulatedSurface< dimension >::~TriangulatedSurface() = default;

    template < index_t dimension >
    std::unique_ptr< TriangulatedSurface< dimension > >
    TriangulatedSurface< dimension >::create()
    {
        return std::make_unique< TriangulatedSurface >();
    }

    template < index_t dimension >
    std::string_view TriangulatedSurface< dimension >::type_name_static()
    {
        // Any dimension other than 2 gets the 3D name; only 2 and 3 are instantiated below.
        return dimension == 2 ? "TriangulatedSurface2D"
                              : "TriangulatedSurface3D";
    }

    template < index_t dimension >
    std::string_view TriangulatedSurface< dimension >::type_name() const
    {
        return type_name_static();
    }

    template < index_t dimension >
    Triangle< dimension > TriangulatedSurface< dimension >::triangle(
        index_t polygon ) const
    {
        // Reads the polygon's corners 0, 1 and 2 in order, so the triangle's orientation follows
        // the polygon's vertex order.
        return { this->point( this->polygon_vertex( { polygon, 0 } ) ),
            this->point( this->polygon_vertex( { polygon, 1 } ) ),
            this->point( this->polygon_vertex( { polygon, 2 } ) ) };
    }

    template class TriangulatedSurface< 2 >;
    template class TriangulatedSurface< 3 >;
} // namespace quarn
