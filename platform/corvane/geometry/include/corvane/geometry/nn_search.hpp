#pragma once

#include <memory>
#include <vector>

#include <corvane/basic/common.hpp>
#include <corvane/geometry/frame.hpp>
#include <corvane/geometry/point.hpp>

namespace quarn
{
    // Nearest-neighbour queries over a fixed list of points, addressed by
    // their index in that list. Queries are const and may run from several
    // threads at once. Results are deterministic: ties in distance go to the
    // lower point index.
    template < index_t dimension >
    class NNSearch
    {
    public:
        // Which points coincide. Walking the points in index order, a point
        // within tolerance of an earlier unique point is mapped to the first
        // such unique point; any other point becomes a new unique point.
        struct ColocatedInfo
        {
            // For each point, the index of its unique point in
            // `unique_points`. A unique point that n earlier points were
            // merged away before maps to its own index minus n.
            std::vector< index_t > colocated_mapping;
            std::vector< Point< dimension > > unique_points;

            [[nodiscard]] index_t nb_unique_points() const
            {
                return static_cast< index_t >( unique_points.size() );
            }

            [[nodiscard]] index_t nb_colocated_points() const
            {
                return static_cast< index_t >(
                    colocated_mapping.size() - unique_points.size() );
            }
        };

        explicit NNSearch( std::vector< Point< dimension > > points );
        NNSearch( NNSearch&& other ) noexcept;
        NNSearch& operator=( NNSearch&& other ) noexcept;
        ~NNSearch();

        [[nodiscard]] index_t nb_points() const;

        [[nodiscard]] const Point< dimension >& point( index_t index ) const;

        // The index of the point closest to `point`. An empty search raises
        // a CorvaneException.
        [[nodiscard]] index_t closest_neighbor(
            const Point< dimension >& point ) const;

        // The points at distance at most `radius`, nearest first.
        [[nodiscard]] std::vector< index_t > radius_neighbors(
            const Point< dimension >& point, double radius ) const;

        // The points inside the Ellipse of `point` and `frame` (anisotropic
        // distance at most 1, see anisotropic_distance.hpp), nearest first in
        // that distance. A frame whose axes do not span the space raises the
        // CoordinateSystem error.
        [[nodiscard]] std::vector< index_t > frame_neighbors(
            const Point< dimension >& point,
            const Frame< dimension >& frame ) const;

        // Points coincide when their distance is at most `distance`.
        [[nodiscard]] ColocatedInfo colocated_index_mapping(
            double distance ) const;

        // Points coincide when their anisotropic distance in `frame` is at
        // most 1: each frame axis gives the tolerance along its direction.
        [[nodiscard]] ColocatedInfo colocated_index_mapping(
            const Frame< dimension >& frame ) const;

    private:
        class Impl;
        std::unique_ptr< Impl > impl_;
    };

    extern template class NNSearch< 2 >;
    extern template class NNSearch< 3 >;
} // namespace quarn
