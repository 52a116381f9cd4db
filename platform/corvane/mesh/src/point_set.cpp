/*
 * A vertex set that also holds a coordinate per vertex.
 */
#include <corvane/mesh/point_set.hpp>

namespace quarn
{
    // MeshPoints registers its points attribute in this set's own vertex attribute manager.
    template < index_t dimension >
    PointSet< dimension >::PointSet()
        : MeshPoints< dimension > { vertex_attribute_manager() }
    {
    }

    template < index_t dimension >
    PointSet< dimension >::~PointSet() = default;

    template < index_t dimension >
    std::unique_ptr< PointSet< dimension > > PointSet< dimension >::create()
    {
        return std::make_unique< PointSet >();
    }

    template class PointSet< 2 >;
    template class PointSet< 3 >;
} // namespace quarn
