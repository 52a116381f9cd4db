/*
 * Keeps value constraint points, each with a position, a value and a weight, in a PointDataStore
 * specialised for double data and held behind an Impl pointer. Every public method forwards to the
 * store and passes its own name as the first argument, alongside the index or the data. Two
 * summaries, the largest weight and the mean value, are computed here by walking every index from
 * 0 to the store's size. Instantiated for 2D and 3D.
 */
#include <quarn/numerics/scalar_function/data_points_manager.hpp>

#include <algorithm>

#include <corvane/basic/corvane_exception.hpp>

#include "point_data_store.hpp"

namespace quarn
{
    template < index_t dimension >
    class DataPointsManager< dimension >::Impl
        : public detail::PointDataStore< dimension, double >
    {
    public:
        // The store is configured with the manager's label, two attribute names and a default
        // value of 0.0.
        Impl()
            : detail::PointDataStore< dimension, double > { "DataPointsManager",
                "quarn_implicit_value", 0.0, "quarn_implicit_weight" }
        {
        }
    };

    template < index_t dimension >
    DataPointsManager< dimension >::DataPointsManager()
        : impl_ { std::make_unique< Impl >() }
    {
    }

    template < index_t dimension >
    DataPointsManager< dimension >::DataPointsManager(
        DataPointsManager&& other ) noexcept = default;

    template < index_t dimension >
    DataPointsManager< dimension >::~DataPointsManager() = default;

    template < index_t dimension >
    index_t DataPointsManager< dimension >::add_data_point(
        const Point< dimension >& position, double value, double weight )
    {
        // The returned index is the one the store assigns; later calls address the point by it.
        return impl_->add( "add_data_point", position, value, weight );
    }

    template < index_t dimension >
    void DataPointsManager< dimension >::change_data_point_value(
        index_t index, double value )
    {
        impl_->set_value( "change_data_point_value", index, value );
    }

    template < index_t dimension >
    void DataPointsManager< dimension >::change_data_point_weight(
        index_t index, double weight )
    {
        impl_->set_weight( "change_data_point_weight", index, weight );
    }

    template < index_t dimension >
    void DataPointsManager< dimension >::remove_data_point( index_t index )
    {
        impl_->remove( "remove_data_point", index );
    }

    template < index_t dimension >
    index_t DataPointsManager< dimension >::nb_data_points() const
    {
        return impl_->size();
    }

    template < index_t dimension >
    const Point< dimension >&
    DataPointsManager< dimension >::data_point_position( index_t index ) const
    {
        return impl_->position( "data_point_position", index );
    }

    template < index_t dimension >
    double DataPointsManager< dimension >::data_point_value(
        index_t index ) const
    {
        return impl_->value( "data_point_value", index );
    }

    template < index_t dimension >
    double DataPointsManager< dimension >::data_point_weight(
        index_t index ) const
    {
        return impl_->weight( "data_point_weight", index );
    }

    template < index_t dimension >
    const PointSet< dimension >&
    DataPointsManager< dimension >::data_points() const
    {
        return impl_->points();
    }

    template < index_t dimension >
    double DataPointsManager< dimension >::data_points_max_weight() const
    {
        // Starts at zero on purpose: negative weights never make the maximum.
        double max_weight { 0.0 };
        // With no points the loop is skipped and 0 comes back; weights of 2, -3 and 5 give 5.
        for ( index_t index = 0; index < impl_->size(); ++index )
        {
            max_weight = std::max(
                max_weight, impl_->weight( "data_points_max_weight", index ) );
        }
        return max_weight;
    }

    template < index_t dimension >
    double DataPointsManager< dimension >::data_points_mean_value() const
    {
        const auto nb_points = impl_->size();
        // Throws instead of dividing by zero when the set is empty.
        if ( nb_points == 0 )
        {
            throw CorvaneException { "Cannot compute mean value of the value "
                                     "points: no value points are present." };
        }
        double sum { 0.0 };
        for ( index_t index = 0; index < nb_points; ++index )
        {
            sum += impl_->value( "data_points_mean_value", index );
        }
        // The count is converted to double for the division: values 1, 2 and 6 give 9 / 3 = 3.
        return sum / nb_points;
    }

    template class DataPointsManager< 2 >;
    template class DataPointsManager< 3 >;
} // namespace quarn
