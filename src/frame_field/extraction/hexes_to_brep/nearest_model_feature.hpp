#pragma once

#include <limits>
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
        // Index of the feature in the caller's list; NO_ID when none is
        // near enough.
        index_t feature { NO_ID };
        index_t element { NO_ID };
        double distance { std::numeric_limits< double >::infinity() };
    };

    // `trees[f]` holds the element boxes of feature f and `distances[f]`
    // its anisotropic distance functor; `ellipse_box` is the box of the
    // tolerance ellipse around `point`, which holds every element within
    // distance 1. Equally near elements go to the lower feature, then the
    // lower element, so the answer does not depend on the trees' walk.
    template < typename Distance >
    [[nodiscard]] NearestFeatureElement nearest_feature_element(
        const Point< 3 >& point, const BoundingBox< 3 >& ellipse_box,
        const std::vector< const AABBTree< 3 >* >& trees,
        const std::vector< Distance >& distances )
    {
        NearestFeatureElement nearest;
        for ( index_t feature = 0; feature < trees.size(); ++feature )
        {
            if ( !trees[feature]->bounding_box().intersects( ellipse_box ) )
            {
                continue;
            }
            trees[feature]->compute_bbox_element_bbox_intersections(
                ellipse_box,
                [&]( index_t element )
                {
                    const auto distance = distances[feature]( point, element );
                    if ( distance > 1 )
                    {
                        return;
                    }
                    if ( distance < nearest.distance
                        || ( distance == nearest.distance
                            && feature == nearest.feature
                            && element < nearest.element ) )
                    {
                        nearest = { feature, element, distance };
                    }
                } );
        }
        return nearest;
    }
} // namespace quarn::detail
