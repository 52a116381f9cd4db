#pragma once

#include <limits>
#include <memory>
#include <vector>

#include <absl/functional/function_ref.h>
#include <absl/types/span.h>

#include <corvane/basic/common.hpp>
#include <corvane/geometry/bounding_box.hpp>
#include <corvane/geometry/point.hpp>

namespace quarn
{
    // A balanced bounding-box hierarchy over a fixed list of boxes, one per
    // element of the caller's (triangles, tetrahedra, facets...), addressed
    // by its index in that list. The caller keeps the elements; the tree
    // keeps only their boxes. Empty boxes are allowed and meet nothing.
    template < index_t dimension >
    class AABBTree
    {
    public:
        struct ClosestElement
        {
            // NO_ID for an empty tree.
            index_t element { NO_ID };
            double distance { std::numeric_limits< double >::infinity() };
        };

        // A tree without boxes.
        AABBTree();
        explicit AABBTree( absl::Span< const BoundingBox< dimension > > boxes );
        AABBTree( AABBTree&& other ) noexcept;
        AABBTree& operator=( AABBTree&& other ) noexcept;
        ~AABBTree();

        [[nodiscard]] index_t nb_bboxes() const;

        // The box holding every element box (empty for an empty tree).
        [[nodiscard]] const BoundingBox< dimension >& bounding_box() const;

        // The element nearest to `query` under the caller's distance,
        // `distance( query, element )`, which must never be smaller than the
        // Euclidean distance from `query` to the element's box (true of the
        // Euclidean distance to anything inside the box): that bound is what
        // prunes the search. Ties go to the lower element index.
        [[nodiscard]] ClosestElement closest_element_box(
            const Point< dimension >& query,
            absl::FunctionRef< double( const Point< dimension >&, index_t ) >
                distance ) const;

        // Calls `action( element )` for every element whose box intersects
        // `box` (closed boxes: touching counts), on the calling thread.
        void compute_bbox_element_bbox_intersections(
            const BoundingBox< dimension >& box,
            absl::FunctionRef< void( index_t ) > action ) const;

        // The same elements, in increasing index order.
        [[nodiscard]] std::vector< index_t > bbox_element_intersections(
            const BoundingBox< dimension >& box ) const;

        // Calls `action( element0, element1 )`, element0 < element1, exactly
        // once for every pair of distinct elements whose boxes
        // `epsilon_intersects`. The traversal is split into tasks on the
        // shared thread pool, so `action` is called concurrently from several
        // threads: whatever it updates must be atomic or locked. The call
        // returns when every task is done; an exception thrown by `action`
        // stops the traversal and is rethrown here.
        void compute_self_element_bbox_intersections(
            absl::FunctionRef< void( index_t, index_t ) > action ) const;

    private:
        class Impl;
        std::unique_ptr< Impl > impl_;
    };

    extern template class AABBTree< 2 >;
    extern template class AABBTree< 3 >;
} // namespace quarn
