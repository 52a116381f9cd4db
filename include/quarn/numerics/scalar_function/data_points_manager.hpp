#pragma once

#include <memory>

#include <corvane/geometry/point.hpp>
#include <corvane/mesh/point_set.hpp>

namespace quarn
{
    // The value points of an implicit function: position, value, weight.
    // Points are known by their index, which a removal shifts down.
    template < index_t dimension >
    class DataPointsManager
    {
    public:
        DataPointsManager();
        DataPointsManager( const DataPointsManager& ) = delete;
        DataPointsManager& operator=( const DataPointsManager& ) = delete;
        DataPointsManager( DataPointsManager&& other ) noexcept;
        virtual ~DataPointsManager();

        // Returns the new point's index, the former number of points.
        index_t add_data_point(
            const Point< dimension >& position, double value, double weight );
        void change_data_point_value( index_t index, double value );
        void change_data_point_weight( index_t index, double weight );
        // Points after `index` move down by one.
        void remove_data_point( index_t index );

        [[nodiscard]] index_t nb_data_points() const;
        [[nodiscard]] const Point< dimension >& data_point_position(
            index_t index ) const;
        [[nodiscard]] virtual double data_point_value( index_t index ) const;
        [[nodiscard]] double data_point_weight( index_t index ) const;
        [[nodiscard]] const PointSet< dimension >& data_points() const;

        // The largest weight, never below 0.0 (0.0 without points).
        [[nodiscard]] double data_points_max_weight() const;
        // Throws CorvaneException without points.
        [[nodiscard]] double data_points_mean_value() const;

    private:
        class Impl;
        std::unique_ptr< Impl > impl_;
    };
} // namespace quarn
