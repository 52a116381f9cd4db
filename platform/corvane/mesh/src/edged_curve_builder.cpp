/*
 * Builds edged curves by joining the graph builder, which edits vertices and edges, with the point
 * builder, which sets vertex positions; both are bound to the same curve, and the point builder
 * takes this object as its vertex-set builder.
 */
#include <corvane/mesh/edged_curve_builder.hpp>

namespace quarn
{
    template < index_t dimension >
    EdgedCurveBuilder< dimension >::EdgedCurveBuilder(
        EdgedCurve< dimension >& curve )
        : GraphBuilder { curve }
        , MeshPointsBuilder< dimension > { *this, curve }
    {
    }

    template < index_t dimension >
    std::unique_ptr< EdgedCurveBuilder< dimension > >
    EdgedCurveBuilder< dimension >::create( EdgedCurve< dimension >& curve )
    {
        return std::make_unique< EdgedCurveBuilder >( curve );
    }

    template class EdgedCurveBuilder< 2 >;
    template class EdgedCurveBuilder< 3 >;
} // namespace quarn
