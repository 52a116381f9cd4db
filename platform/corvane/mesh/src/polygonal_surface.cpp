/*
 * A 2D or 3D polygonal surface with value semantics. It adds creation and type names, and its
 * behaviour comes from the surface base.
 */
#include <corvane/mesh/polygonal_surface.hpp>

namespace quarn
{
    template < index_t dimension >
    PolygonalSurface< dimension >::PolygonalSurface() = default;
    template < index_t dimension >
    PolygonalSurface< dimension >::PolygonalSurface(
        PolygonalSurface&& ) noexcept = default;
    template < index_t dimension >
    PolygonalSurface< dimension >& PolygonalSurface< dimension >::operator=(
        PolygonalSurface&& ) noexcept = default;
    template < index_t dimension >
    PolygonalSurface< dimension >::~PolygonalSurface() = default;

    // Returns the surface owned by a unique_ptr.
    template < index_t dimension >
    std::unique_ptr< PolygonalSurface< dimension > >
    PolygonalSurface< dimension >::create()
    {
        return std::make_unique< PolygonalSurface >();
    }

    // Dimension 2 gives "PolygonalSurface2D"; any other dimension, in practice only 3, gives
    // "PolygonalSurface3D".
    template < index_t dimension >
    std::string_view PolygonalSurface< dimension >::type_name_static()
    {
        return dimension == 2 ? "PolygonalSurface2D" : "PolygonalSurface3D";
    }

    // Returns the same name as the static version, for code that holds the object.
    template < index_t dimension >
    std::string_view PolygonalSurface< dimension >::type_name() const
    {
        return type_name_static();
    }

    template class PolygonalSurface< 2 >;
    template class PolygonalSurface< 3 >;
} // namespace quarn
