#include <corvane/mesh/point_set.hpp>

namespace quarn
{
    template < index_t dimension >
    PointSet< dimension >::PointSet()
        : points_ { vertex_attribute_manager()
                        .template find_or_create_attribute< VariableAttribute,
                            Point< dimension > >( "points",
                            Point< dimension > {},
                            AttributeProperties { false, true, true } ) }
    {
    }

    template < index_t dimension >
    PointSet< dimension >::~PointSet() = default;

    template < index_t dimension >
    std::unique_ptr< PointSet< dimension > > PointSet< dimension >::create()
    {
        return std::make_unique< PointSet >();
    }

    template < index_t dimension >
    BoundingBox< dimension > PointSet< dimension >::bounding_box() const
    {
        BoundingBox< dimension > box;
        for ( index_t vertex = 0; vertex < nb_vertices(); ++vertex )
        {
            box.add_point( point( vertex ) );
        }
        return box;
    }

    template class PointSet< 2 >;
    template class PointSet< 3 >;
} // namespace quarn
