/*
 * Answers nearest-point, radius and ellipse queries over a fixed set of points through a nanoflann
 * k-d tree, and groups points that lie within a distance, or within a frame's ellipse, of one
 * another under unique representatives. The public NNSearch forwards each call to Impl, which owns
 * the points, a PointCloud view that reads them in place, and the tree built over that view. Each
 * query hands the tree a small result-set object that filters and records candidates. List results
 * are then sorted by squared distance, with ties broken by index. The colocation mappings rerun
 * the radius or ellipse query once per point.
 */
#include <corvane/geometry/nn_search.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include <nanoflann.hpp>

#include <corvane/basic/corvane_exception.hpp>
#include <corvane/basic/parallel_for.hpp>
#include <corvane/geometry/coordinate_system.hpp>
#include <corvane/geometry/point_point_distance.hpp>

namespace quarn
{
    namespace
    {
        // Starting bound for the closest search, and the upper argument of nextafter, so each
        // reported bound grows by exactly one ulp.
        constexpr double INFINITE = std::numeric_limits< double >::infinity();

        // The k-d tree reads the points in place through this view.
        template < index_t dimension >
        struct PointCloud
        {
            // Refers to Impl::points_, so the view is valid only while that vector is neither
            // moved nor reallocated; Impl does not change the vector after construction.
            const std::vector< Point< dimension > >& points;

            [[nodiscard]] std::size_t kdtree_get_point_count() const
            {
                return points.size();
            }

            // Coordinate of one point along one axis, as nanoflann asks for it while building and
            // searching; the axis is below dimension, so it fits a local index.
            [[nodiscard]] double kdtree_get_pt(
                index_t index, std::size_t axis ) const
            {
                return points[index].value(
                    static_cast< local_index_t >( axis ) );
            }

            // Returning false tells nanoflann to compute the bounding box itself from the points.
            template < typename Box >
            bool kdtree_get_bbox( Box& /*unused*/ ) const
            {
                return false;
            }
        };

        // Distances below are squared, as the tree computes them. Both
        // result sets report a bound one ulp above their own so that points
        // at exactly that distance are still offered to them.

        class ClosestResult
        {
        public:
            // Keeps the smaller squared distance; on a tie the smaller index wins, so the answer
            // does not depend on the order in which the tree visits points. Returning true lets
            // the search go on.
            bool addPoint( double distance2, index_t index )
            {
                if ( distance2 < best_distance2_
                    || ( distance2 == best_distance2_ && index < best_ ) )
                {
                    best_distance2_ = distance2;
                    best_ = index;
                }
                return true;
            }

            // The tree prunes cells farther than this bound; before any point is added it stays
            // infinite, because nextafter of infinity toward infinity is infinity, so nothing is
            // pruned.
            [[nodiscard]] double worstDist() const
            {
                return std::nextafter( best_distance2_, INFINITE );
            }

            // Always full, so the tree uses worstDist() for pruning from the first point on.
            [[nodiscard]] bool full() const
            {
                return true;
            }

            [[nodiscard]] index_t best() const
            {
                return best_;
            }

        private:
            double best_distance2_ { INFINITE };
            // Stays NO_ID only until the first point at a finite distance replaces it.
            index_t best_ { NO_ID };
        };

        // Appends each offered point within radius2_ to a vector owned by the caller, in the
        // tree's visiting order, without sorting.
        class RadiusResult
        {
        public:
            RadiusResult( double radius2,
                std::vector< std::pair< double, index_t > >& found )
                : radius2_( radius2 )
                , found_( found )
            {
            }

            bool addPoint( double distance2, index_t index )
            {
                // Inclusive: with radius 2, radius2_ is 4, and a point at squared distance exactly
                // 4 is kept.
                if ( distance2 <= radius2_ )
                {
                    found_.emplace_back( distance2, index );
                }
                return true;
            }

            [[nodiscard]] double worstDist() const
            {
                return std::nextafter( radius2_, INFINITE );
            }

            [[nodiscard]] bool full() const
            {
                return true;
            }

        private:
            double radius2_;
            std::vector< std::pair< double, index_t > >& found_;
        };

        // Sorts the pairs by squared distance, then by index for equal distances, and drops the
        // distances; the input vector is left sorted.
        std::vector< index_t > sorted_indices(
            std::vector< std::pair< double, index_t > >& found )
        {
            std::sort( found.begin(), found.end() );
            std::vector< index_t > result;
            result.reserve( found.size() );
            for ( const auto& entry : found )
            {
                result.push_back( entry.second );
            }
            return result;
        }

        // A radius enclosing the ellipse of the frame: its largest semi-axis
        // is the square root of the largest eigenvalue of the Gram matrix of
        // the axes, bounded by both its trace and its largest absolute row
        // sum (exact for orthogonal axes).
        template < index_t dimension >
        double enclosing_radius( const Frame< dimension >& frame )
        {
            double trace { 0 };
            double largest_row { 0 };
            for ( local_index_t i = 0; i < dimension; i++ )
            {
                double row { 0 };
                for ( local_index_t j = 0; j < dimension; j++ )
                {
                    row += std::fabs(
                        frame.direction( i ).dot( frame.direction( j ) ) );
                }
                trace += frame.direction( i ).length2();
                largest_row = std::max( largest_row, row );
            }
            // For orthogonal axes of lengths 2 and 1, the Gram matrix is diag(4, 1): the trace is
            // 5, the largest row is 4, and the result is sqrt(4) = 2, the exact semi-axis.
            return std::sqrt( std::min( trace, largest_row ) );
        }
    } // namespace

    template < index_t dimension >
    class NNSearch< dimension >::Impl
    {
        using Tree = nanoflann::KDTreeSingleIndexAdaptor<
            nanoflann::L2_Simple_Adaptor< double, PointCloud< dimension >,
                double, index_t >,
            PointCloud< dimension >, dimension, index_t >;

    public:
        // Members are initialized in declaration order: points_ first, then the view over it, then
        // the tree over the view; reordering the fields would give the view a vector that is not
        // yet constructed.
        explicit Impl( std::vector< Point< dimension > > points )
            : points_( std::move( points ) )
            , cloud_ { points_ }
            , tree_( dimension, cloud_ )
        {
        }

        [[nodiscard]] index_t nb_points() const
        {
            return static_cast< index_t >( points_.size() );
        }

        // No bounds check; index must be below nb_points().
        [[nodiscard]] const Point< dimension >& point( index_t index ) const
        {
            return points_[index];
        }

        [[nodiscard]] index_t closest_neighbor(
            const Point< dimension >& point ) const
        {
            // Empty input has no answer, so the call throws instead of returning NO_ID.
            if ( points_.empty() )
            {
                throw CorvaneException { "[NNSearch::closest_neighbor] No "
                                         "point to search" };
            }
            ClosestResult result;
            tree_.findNeighbors(
                result, point.values().data(), nanoflann::SearchParams {} );
            return result.best();
        }

        // (squared distance, index) of the points within the radius.
        void find_within( const Point< dimension >& point, double radius,
            std::vector< std::pair< double, index_t > >& found ) const
        {
            // Clears first, so a reused buffer never carries earlier results; a negative or NaN
            // radius fails radius >= 0 and yields no points.
            found.clear();
            if ( points_.empty() || !( radius >= 0 ) )
            {
                return;
            }
            // Squared, because the tree reports squared distances.
            RadiusResult result { radius * radius, found };
            tree_.findNeighbors(
                result, point.values().data(), nanoflann::SearchParams {} );
        }

        // Ordered by distance from point, with ties by index; a stored point equal to the query
        // comes first at distance 0.
        [[nodiscard]] std::vector< index_t > radius_neighbors(
            const Point< dimension >& point, double radius ) const
        {
            std::vector< std::pair< double, index_t > > found;
            find_within( point, radius, found );
            return sorted_indices( found );
        }

        // (squared anisotropic distance, index) of the points inside the
        // ellipse; `system` holds the frame axes around the origin.
        void find_in_ellipse( const Point< dimension >& point,
            const Frame< dimension >& frame,
            const CoordinateSystem< dimension >& system,
            std::vector< std::pair< double, index_t > >& found ) const
        {
            // The margin keeps points on the ellipse whose Euclidean distance
            // rounds just above the computed radius.
            find_within(
                point, enclosing_radius( frame ) * ( 1 + 1e-12 ), found );
            // In-place compaction: kept never passes the loop position, so each entry is read
            // before any write can reach it, and every kept entry switches to the anisotropic
            // distance.
            std::size_t kept { 0 };
            for ( const auto& [euclidean2, index] : found )
            {
                // Coordinates of the offset along the frame axes; their squared norm is at most 1
                // inside or on the ellipse.
                const auto coordinates
                    = system.coordinates( points_[index] - point );
                const auto distance2 = point_point_distance_squared(
                    coordinates, Point< dimension > {} );
                if ( distance2 <= 1 )
                {
                    found[kept++] = { distance2, index };
                }
            }
            found.resize( kept );
        }

        [[nodiscard]] std::vector< index_t > frame_neighbors(
            const Point< dimension >& point,
            const Frame< dimension >& frame ) const
        {
            // The axes sit at the origin because find_in_ellipse passes offsets from the query
            // point, not positions.
            const CoordinateSystem< dimension > system { frame.directions(),
                Point< dimension > {} };
            std::vector< std::pair< double, index_t > > found;
            find_in_ellipse( point, frame, system, found );
            return sorted_indices( found );
        }

        // A point joins an earlier unique point within distance, inclusive; a negative distance
        // finds no neighbours, so every point becomes unique.
        [[nodiscard]] ColocatedInfo colocated_by_distance(
            double distance ) const
        {
            return colocated(
                [this, distance]( index_t index,
                    std::vector< std::pair< double, index_t > >& found )
                { find_within( points_[index], distance, found ); } );
        }

        // Same grouping as by distance, with the frame's ellipse centred on each point in place of
        // a ball.
        [[nodiscard]] ColocatedInfo colocated_by_frame(
            const Frame< dimension >& frame ) const
        {
            const CoordinateSystem< dimension > system { frame.directions(),
                Point< dimension > {} };
            // The lambda captures system by reference; it is used only inside colocated, while
            // system is still alive.
            return colocated(
                [this, &frame, &system]( index_t index,
                    std::vector< std::pair< double, index_t > >& found )
                { find_in_ellipse( points_[index], frame, system, found ); } );
        }

    private:
        // The neighbour searches run in parallel and keep, for each point,
        // its earlier neighbours; the walk that picks unique points is then
        // sequential and cheap.
        template < typename FindNeighbors >
        [[nodiscard]] ColocatedInfo colocated(
            const FindNeighbors& find_neighbors ) const
        {
            const auto nb = nb_points();
            std::vector< std::vector< index_t > > earlier( nb );
            // Each chunk writes only earlier[index] for its own indices and has its own found
            // buffer, so the chunks share no written state.
            parallel_for_chunks( nb,
                [&]( index_t begin, index_t end )
                {
                    std::vector< std::pair< double, index_t > > found;
                    for ( index_t index = begin; index < end; index++ )
                    {
                        find_neighbors( index, found );
                        for ( const auto& entry : found )
                        {
                            // The query point always finds itself at distance 0, but keeping only
                            // smaller indices stops it from counting as its own neighbour.
                            if ( entry.second < index )
                            {
                                earlier[index].push_back( entry.second );
                            }
                        }
                        // Ascending order lets the sequential pass pick the smallest-index unique
                        // neighbour first.
                        std::sort(
                            earlier[index].begin(), earlier[index].end() );
                    }
                } );

            ColocatedInfo info;
            info.colocated_mapping.resize( nb );
            std::vector< bool > is_unique( nb, false );
            // Walks in index order, so every candidate was decided earlier. Example: 0 and 1 are
            // close, 1 and 2 are close, 0 and 2 are not; 0 becomes unique 0, 1 maps to 0, and 2,
            // whose only earlier neighbour 1 is not unique, becomes unique 1, so closeness is not
            // chained.
            for ( index_t index = 0; index < nb; index++ )
            {
                const auto& candidates = earlier[index];
                const auto first_unique
                    = std::find_if( candidates.begin(), candidates.end(),
                        [&is_unique]( index_t other )
                        { return is_unique[other]; } );
                if ( first_unique != candidates.end() )
                {
                    // Reuses the representative's id, set when that point was made unique.
                    info.colocated_mapping[index]
                        = info.colocated_mapping[*first_unique];
                    continue;
                }
                is_unique[index] = true;
                // The id is read from nb_unique_points() before unique_points grows by this point.
                info.colocated_mapping[index] = info.nb_unique_points();
                info.unique_points.push_back( points_[index] );
            }
            return info;
        }

        std::vector< Point< dimension > > points_;
        PointCloud< dimension > cloud_;
        Tree tree_;
    };

    // Impl lives behind a pointer, so moving an NNSearch leaves the points, the view and the tree
    // at their addresses.
    template < index_t dimension >
    NNSearch< dimension >::NNSearch( std::vector< Point< dimension > > points )
        : impl_( std::make_unique< Impl >( std::move( points ) ) )
    {
    }

    template < index_t dimension >
    NNSearch< dimension >::NNSearch( NNSearch&& ) noexcept = default;

    template < index_t dimension >
    NNSearch< dimension >& NNSearch< dimension >::operator=(
        NNSearch&& ) noexcept = default;

    template < index_t dimension >
    NNSearch< dimension >::~NNSearch() = default;

    template < index_t dimension >
    index_t NNSearch< dimension >::nb_points() const
    {
        return impl_->nb_points();
    }

    template < index_t dimension >
    const Point< dimension >& NNSearch< dimension >::point(
        index_t index ) const
    {
        return impl_->point( index );
    }

    template < index_t dimension >
    index_t NNSearch< dimension >::closest_neighbor(
        const Point< dimension >& point ) const
    {
        return impl_->closest_neighbor( point );
    }

    template < index_t dimension >
    std::vector< index_t > NNSearch< dimension >::radius_neighbors(
        const Point< dimension >& point, double radius ) const
    {
        return impl_->radius_neighbors( point, radius );
    }

    template < index_t dimension >
    std::vector< index_t > NNSearch< dimension >::frame_neighbors(
        const Point< dimension >& point, const Frame< dimension >& frame ) const
    {
        return impl_->frame_neighbors( point, frame );
    }

    template < index_t dimension >
    typename NNSearch< dimension >::ColocatedInfo
    NNSearch< dimension >::colocated_index_mapping( double distance ) const
    {
        return impl_->colocated_by_distance( distance );
    }

    template < index_t dimension >
    typename NNSearch< dimension >::ColocatedInfo
    NNSearch< dimension >::colocated_index_mapping(
        const Frame< dimension >& frame ) const
    {
        return impl_->colocated_by_frame( frame );
    }

    // Only 2 and 3 dimensions are compiled here.
    template class NNSearch< 2 >;
    template class NNSearch< 3 >;
} // namespace quarn
