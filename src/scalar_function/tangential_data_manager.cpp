/*
 * Stores tangential constraints, each a position with a direction vector and a weight, behind a
 * pointer to an Impl that is a PointDataStore of vectors. Every public method forwards to that
 * store and passes its own name as the first argument of the store's add, remove and lookup calls.
 * The class is built only for dimensions 2 and 3.
 */
#include <quarn/numerics/scalar_function/tangential_data_manager.hpp>

#include "point_data_store.hpp"

namespace quarn
{
    template < index_t dimension >
    class TangentialDataManager< dimension >::Impl
        : public detail::PointDataStore< dimension, Vector< dimension > >
    {
    public:
        // The store gets this class's name, the attribute name for directions, a
        // default-constructed direction as the value default, and the attribute name for weights.
        Impl()
            : detail::PointDataStore< dimension, Vector< dimension > > {
                "TangentialDataManager", "quarn_tangential_direction",
                Vector< dimension > {}, "quarn_tangential_weight"
            }
        {
        }
    };

    // The store is created here, so the methods can dereference impl_ directly; a manager that has
    // been moved from holds a null impl_ and should only be assigned to or destroyed.
    template < index_t dimension >
    TangentialDataManager< dimension >::TangentialDataManager()
        : impl_ { std::make_unique< Impl >() }
    {
    }

    // Defaulted here, where Impl is complete, because the unique_ptr needs Impl's full type to
    // move and delete it.
    template < index_t dimension >
    TangentialDataManager< dimension >::TangentialDataManager(
        TangentialDataManager&& other ) noexcept = default;

    template < index_t dimension >
    TangentialDataManager< dimension >::~TangentialDataManager() = default;

    template < index_t dimension >
    index_t TangentialDataManager< dimension >::add_tangential_data(
        const Point< dimension >& position,
        const Vector< dimension >& direction, double weight )
    {
        // Returns the index the store gives the new entry; the function name passed in labels the
        // call inside the store.
        return impl_->add( "add_tangential_data", position, direction, weight );
    }

    template < index_t dimension >
    void TangentialDataManager< dimension >::remove_tangential_data(
        index_t index )
    {
        impl_->remove( "remove_tangential_data", index );
    }

    template < index_t dimension >
    index_t TangentialDataManager< dimension >::nb_tangential_data() const
    {
        return impl_->size();
    }

    template < index_t dimension >
    const Point< dimension >&
    TangentialDataManager< dimension >::tangential_data_position(
        index_t index ) const
    {
        return impl_->position( "tangential_data_position", index );
    }

    template < index_t dimension >
    const Vector< dimension >&
    TangentialDataManager< dimension >::tangential_data_direction(
        index_t index ) const
    {
        return impl_->value( "tangential_data_direction", index );
    }

    template < index_t dimension >
    double TangentialDataManager< dimension >::tangential_data_weight(
        index_t index ) const
    {
        return impl_->weight( "tangential_data_weight", index );
    }

    template < index_t dimension >
    const PointSet< dimension >&
    TangentialDataManager< dimension >::tangential_data_points() const
    {
        return impl_->points();
    }

    // Only these two dimensions are instantiated, so a manager of any other dimension will not
    // link.
    template class TangentialDataManager< 2 >;
    template class TangentialDataManager< 3 >;
} // namespace quarn
