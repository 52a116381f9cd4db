/*
 * Implements a curve mesh of points joined by edges in 2D and 3D. Point storage is built on the
 * vertex attribute manager. Edge geometry (segment, length, barycenter) comes from looking up the
 * edge's two vertices and then their points. Moves and destruction are defaulted out of line, and
 * both dimensions are explicitly instantiated.
 */
#include <corvane/mesh/edged_curve.hpp>

#include <corvane/geometry/point_point_distance.hpp>

namespace quarn
{
    template < index_t dimension >
    EdgedCurve< dimension >::EdgedCurve()
        : MeshPoints< dimension > { vertex_attribute_manager() }
    {
    }

    template < index_t dimension >
    EdgedCurve< dimension >::EdgedCurve( EdgedCurve&& ) noexcept = default;
    template < index_t dimension >
    EdgedCurve< dimension >& EdgedCurve< dimension >::operator=(
        EdgedCurve&& ) noexcept = default;
    template < index_t dimension >
    EdgedCurve< dimension >::~EdgedCurve() = default;

    template < index_t dimension >
    std::unique_ptr< EdgedCurve< dimension > > EdgedCurve< dimension >::create()
    {
        return std::make_unique< EdgedCurve >();
    }

    template < index_t dimension >
    std::string_view EdgedCurve< dimension >::type_name_static()
    {
        // Only 2 and 3 are instantiated, so any dimension other than 2 reads as the 3D name.
        return dimension == 2 ? "EdgedCurve2D" : "EdgedCurve3D";
    }

    template < index_t dimension >
    std::string_view EdgedCurve< dimension >::type_name() const
    {
        return type_name_static();
    }

    template < index_t dimension >
    Segment< dimension > EdgedCurve< dimension >::segment( index_t edge ) const
    {
        const auto& vertices = edge_vertices( edge );
        // The segment runs from the edge's vertex 0 to its vertex 1, so its direction follows the
        // edge's stored order.
        return { point( vertices[0] ), point( vertices[1] ) };
    }

    template < index_t dimension >
    double EdgedCurve< dimension >::edge_length( index_t edge ) const
    {
        const auto& vertices = edge_vertices( edge );
        // The length is the distance between the same two end points that segment uses.
        return point_point_distance(
            point( vertices[0] ), point( vertices[1] ) );
    }

    template < index_t dimension >
    Point< dimension > EdgedCurve< dimension >::edge_barycenter(
        index_t edge ) const
    {
        // The midpoint of the edge's two end points, taken as the segment's barycenter.
        return segment( edge ).barycenter();
    }

    template class EdgedCurve< 2 >;
    template class EdgedCurve< 3 >;
} // namespace quarn
