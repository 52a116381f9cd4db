/*
 * Stores weighted gradient samples (a position, a vector value and a weight) for 2D and 3D grids
 * behind a private implementation. Every public method forwards to a shared point-data store and
 * passes its own name as the first argument of that call. add_gradient_data returns the index that
 * the other accessors and remove_gradient_data then take.
 */
#include <quarn/numerics/scalar_function/gradient_data_manager.hpp>

#include "point_data_store.hpp"

namespace quarn
{
    template < index_t dimension >
    class GradientDataManager< dimension >::Impl
        : public detail::PointDataStore< dimension, Vector< dimension > >
    {
    public:
        // Configures the shared store with this manager's name, the names of its value and weight
        // attributes, and a default-constructed vector as the default value.
        Impl()
            : detail::PointDataStore< dimension, Vector< dimension > > {
                "GradientDataManager", "quarn_gradient_value",
                Vector< dimension > {}, "quarn_gradient _weight"
            }
        {
        }
    };

    // The implementation is allocated up front, so every method dereferences impl_ without a
    // check.
    template < index_t dimension >
    GradientDataManager< dimension >::GradientDataManager()
        : impl_ { std::make_unique< Impl >() }
    {
    }

    // Moving leaves other's impl_ empty, so a moved-from manager can only be destroyed.
    template < index_t dimension >
    GradientDataManager< dimension >::GradientDataManager(
        GradientDataManager&& other ) noexcept = default;

    // Defaulted here, where Impl is complete, because std::unique_ptr needs the complete type to
    // delete it.
    template < index_t dimension >
    GradientDataManager< dimension >::~GradientDataManager() = default;

    template < index_t dimension >
    index_t GradientDataManager< dimension >::add_gradient_data(
        const Point< dimension >& position, const Vector< dimension >& value,
        double weight )
    {
        // The returned index is the store's number for the new sample.
        return impl_->add( "add_gradient_data", position, value, weight );
    }

    template < index_t dimension >
    void GradientDataManager< dimension >::remove_gradient_data( index_t index )
    {
        impl_->remove( "remove_gradient_data", index );
    }

    template < index_t dimension >
    index_t GradientDataManager< dimension >::nb_gradient_data() const
    {
        return impl_->size();
    }

    template < index_t dimension >
    const Point< dimension >&
    GradientDataManager< dimension >::gradient_data_position(
        index_t index ) const
    {
        return impl_->position( "gradient_data_position", index );
    }

    template < index_t dimension >
    const Vector< dimension >&
    GradientDataManager< dimension >::gradient_data_value( index_t index ) const
    {
        return impl_->value( "gradient_data_value", index );
    }

    template < index_t dimension >
    double GradientDataManager< dimension >::gradient_data_weight(
        index_t index ) const
    {
        return impl_->weight( "gradient_data_weight", index );
    }

    template < index_t dimension >
    const PointSet< dimension >&
    GradientDataManager< dimension >::gradient_data_points() const
    {
        return impl_->points();
    }

    // Only dimensions 2 and 3 are instantiated, so any other dimension fails to link.
    template class GradientDataManager< 2 >;
    template class GradientDataManager< 3 >;
} // namespace quarn
