#include <corvane/mesh/edged_curve_builder.hpp>

namespace quarn
{
    template < index_t dimension >
    EdgedCurveBuilder< dimension >::EdgedCurveBuilder(
        EdgedCurve< dimension >& curve )
        : GraphBuilder { curve }
        , curve_( curve )
    {
    }

    template < index_t dimension >
    std::unique_ptr< EdgedCurveBuilder< dimension > >
    EdgedCurveBuilder< dimension >::create( EdgedCurve< dimension >& curve )
    {
        return std::make_unique< EdgedCurveBuilder >( curve );
    }

    template < index_t dimension >
    index_t EdgedCurveBuilder< dimension >::create_point(
        const Point< dimension >& point )
    {
        const auto vertex = create_vertex();
        set_point( vertex, point );
        return vertex;
    }

    template < index_t dimension >
    void EdgedCurveBuilder< dimension >::set_point(
        index_t vertex, const Point< dimension >& point )
    {
        curve_.points_->set_value( vertex, point );
    }

    template class EdgedCurveBuilder< 2 >;
    template class EdgedCurveBuilder< 3 >;
} // namespace quarn
