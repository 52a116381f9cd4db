#include <corvane/mesh/point_set_builder.hpp>

namespace quarn
{
    template < index_t dimension >
    PointSetBuilder< dimension >::PointSetBuilder( PointSet< dimension >& mesh )
        : VertexSetBuilder { mesh }
        , point_set_( mesh )
    {
    }

    template < index_t dimension >
    std::unique_ptr< PointSetBuilder< dimension > >
    PointSetBuilder< dimension >::create( PointSet< dimension >& mesh )
    {
        return std::make_unique< PointSetBuilder >( mesh );
    }

    template < index_t dimension >
    index_t PointSetBuilder< dimension >::create_point(
        const Point< dimension >& point )
    {
        const auto vertex = create_vertex();
        set_point( vertex, point );
        return vertex;
    }

    template < index_t dimension >
    void PointSetBuilder< dimension >::set_point(
        index_t vertex, const Point< dimension >& point )
    {
        point_set_.points_->set_value( vertex, point );
    }

    template class PointSetBuilder< 2 >;
    template class PointSetBuilder< 3 >;
} // namespace quarn
