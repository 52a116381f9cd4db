/*
 * Builds the box enclosing every constraint point, value, gradient and tangential alike, by
 * merging the bounding boxes of the three point sets; everything else in the class is defaulted.
 */
#include <quarn/numerics/scalar_function/data_constraints_manager.hpp>

namespace quarn
{
    template < index_t dimension >
    DataConstraintsManager< dimension >::DataConstraintsManager() = default;

    template < index_t dimension >
    DataConstraintsManager< dimension >::DataConstraintsManager(
        DataConstraintsManager&& other ) noexcept = default;

    template < index_t dimension >
    DataConstraintsManager< dimension >::~DataConstraintsManager() = default;

    template < index_t dimension >
    BoundingBox< dimension >
    DataConstraintsManager< dimension >::data_bounding_box() const
    {
        BoundingBox< dimension > box;
        for ( const auto* points :
            { &this->data_points(), &this->gradient_data_points(),
                &this->tangential_data_points() } )
        {
            // Empty sets are skipped so their boxes never enter the union; with all three empty
            // the default box comes back.
            if ( points->nb_vertices() > 0 )
            {
                box.add_box( points->bounding_box() );
            }
        }
        return box;
    }

    template class DataConstraintsManager< 2 >;
    template class DataConstraintsManager< 3 >;
} // namespace quarn
