/*
 * Builds point sets by combining a vertex builder with a points builder on the same mesh.
 */
#include <corvane/mesh/point_set_builder.hpp>

namespace quarn
{
    // The points builder receives this object as its vertex builder, so create_point adds vertices
    // through it.
    template < index_t dimension >
    PointSetBuilder< dimension >::PointSetBuilder( PointSet< dimension >& mesh )
        : VertexSetBuilder { mesh }
        , MeshPointsBuilder< dimension > { *this, mesh }
    {
    }

    template < index_t dimension >
    std::unique_ptr< PointSetBuilder< dimension > >
    PointSetBuilder< dimension >::create( PointSet< dimension >& mesh )
    {
        return std::make_unique< PointSetBuilder >( mesh );
    }

    template class PointSetBuilder< 2 >;
    template class PointSetBuilder< 3 >;
} // namespace quarn
