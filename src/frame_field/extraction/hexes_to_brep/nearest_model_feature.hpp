#pragma once

#include <limits>
#include <tuple>
#include <utility>
#include <vector>

#include <corvane/geometry/aabb_tree.hpp>
#include <corvane/geometry/bounding_box.hpp>

namespace quarn::detail
{
    // The element of a model feature (a line edge, a surface polygon)
    // nearest to a point in a tolerance frame's anisotropic distance, among
    // those at distance at most 1.
    struct NearestFeatureElement
    {
        // Index of the feature in the search's list; NO_ID when none is
        // near enough.
        index_t feature { NO_ID };
        index_t element { NO_ID };
        double distance { std::numeric_limits< double >::infinity() };
    };

    // Over a list of features, each with the tree of its element boxes and
    // its anisotropic distance functor. Queries are const and may run from
    // several threads at once.
    template < typename Distance >
    class NearestFeatureElementSearch
    {
    public:
        NearestFeatureElementSearch(
            std::vector< const AABBTree< 3 >* > element_trees,
            std::vector< Distance > distances )
            : element_trees_( std::move( element_trees ) )
            , distances_( std::move( distances ) )
            , feature_tree_( feature_boxes( element_trees_ ) )
        {
        }

        // `ellipse_box` is the box of the tolerance ellipse around `point`,
        // which holds every element within distance 1. Equally near
        // elements go to the lower feature, then the lower element, so the
        // answer does not depend on the order the trees are walked in.
        [[nodiscard]] NearestFeatureElement nearest(
            const Point< 3 >& point, const BoundingBox< 3 >& ellipse_box ) const
        {
            NearestFeatureElement nearest;
            feature_tree_.compute_bbox_element_bbox_intersections( ellipse_box,
                [&]( index_t feature )
                {
                    element_trees_[feature]
                        ->compute_bbox_element_bbox_intersections( ellipse_box,
                            [&]( index_t element )
                            {
                                const auto distance
                                    = distances_[feature]( point, element );
                                if ( distance <= 1
                                    && std::tie( distance, feature, element )
                                        < std::tie( nearest.distance,
                                            nearest.feature, nearest.element ) )
                                {
                                    nearest = { feature, element, distance };
                                }
                            } );
                } );
            return nearest;
        }

        [[nodiscard]] const Distance& distance( index_t feature ) const
        {
            return distances_[feature];
        }

    private:
        static std::vector< BoundingBox< 3 > > feature_boxes(
            const std::vector< const AABBTree< 3 >* >& element_trees )
        {
            std::vector< BoundingBox< 3 > > boxes;
            boxes.reserve( element_trees.size() );
            for ( const auto* tree : element_trees )
            {
                boxes.push_back( tree->bounding_box() );
            }
            return boxes;
        }

        std::vector< const AABBTree< 3 >* > element_trees_;
        std::vector< Distance > distances_;
        // One box per feature: the features near a point are found without
        // a walk over all of them.
        AABBTree< 3 > feature_tree_;
    };
} // namespace quarn::detail
