/*
 * Builds a bounding-box hierarchy over a list of element boxes and answers closest-element,
 * box-overlap and self-overlap queries on it. Impl owns two arrays: elements_, a permutation of
 * element indices reordered by the build, and nodes_, the preorder node boxes. Range turns a node
 * slot and its slice of elements_ into child ranges by arithmetic alone. The build and the
 * self-overlap walk fork tbb tasks over large subtrees, so callbacks of self-overlap queries may
 * run concurrently. The closest-element and box queries run on the calling thread, and AABBTree
 * forwards each call to its Impl.
 */
#include <corvane/geometry/aabb_tree.hpp>

#include <algorithm>
#include <cmath>
#include <numeric>

#include <tbb/task_group.h>

#include <corvane/basic/parallel_for.hpp>

// Layout: the n element boxes sit at the leaves of a complete binary split
// of [0, n) stored in preorder. The node of range [begin, end) at position
// `node` has its left child, [begin, middle), at node + 1 and its right
// child, [middle, end), at node + 2 (middle - begin), since a subtree of k
// leaves takes 2k - 1 slots. So the tree is 2n - 1 boxes and a permutation,
// with no child links to store.
namespace quarn
{
    namespace
    {
        // Below these many elements a subtree is built, or a pair of subtrees
        // crossed, by the task that reached it: smaller tasks cost more to
        // schedule than they save.
        constexpr index_t PARALLEL_BUILD_SIZE = 8192;
        // Compared with a range size in self and with the summed sizes of both ranges in cross.
        constexpr index_t PARALLEL_TRAVERSAL_SIZE = 2048;

        // A tree node: `node` is its slot in nodes_, and [begin, end) are positions in elements_,
        // not element indices; the leaf at position p holds element elements_[p].
        struct Range
        {
            index_t node;
            index_t begin;
            index_t end;

            [[nodiscard]] index_t size() const
            {
                return end - begin;
            }

            [[nodiscard]] bool is_leaf() const
            {
                return end - begin == 1;
            }

            [[nodiscard]] index_t middle() const
            {
                // The left half gets the smaller share on odd sizes: [0, 5) splits into [0, 2) and
                // [2, 5). It is only used on ranges of two or more, so both halves are non-empty.
                return begin + ( end - begin ) / 2;
            }

            [[nodiscard]] Range left() const
            {
                return { node + 1, begin, middle() };
            }

            [[nodiscard]] Range right() const
            {
                // Skips the 2k - 1 slots of the left subtree of k = middle - begin leaves: for [0,
                // 5) at slot 0, the left child is slot 1 and the right child slot 4, and the whole
                // tree uses 9 slots.
                return { node + 2 * ( middle() - begin ), middle(), end };
            }
        };

        // Euclidean distance from a point to the nearest point of a box, zero inside or on it:
        // each axis adds how far the coordinate lies beyond either bound. For the box [0, 1] x [0,
        // 1] and the point (4, 5), the gaps are 3 and 4, giving 5.
        template < index_t dimension >
        double box_distance( const BoundingBox< dimension >& box,
            const Point< dimension >& point )
        {
            double distance2 { 0 };
            for ( local_index_t axis = 0; axis < dimension; axis++ )
            {
                const auto value = point.value( axis );
                const auto gap = std::max( { box.min().value( axis ) - value,
                    value - box.max().value( axis ), 0. } );
                distance2 += gap * gap;
            }
            return std::sqrt( distance2 );
        }
    } // namespace

    template < index_t dimension >
    class AABBTree< dimension >::Impl
    {
    public:
        Impl() = default;

        // elements_ starts as the identity permutation, which build then reorders; nodes_ gets its
        // 2n - 1 slots before build writes them.
        explicit Impl( absl::Span< const BoundingBox< dimension > > boxes )
            : elements_( boxes.size() )
        {
            if ( boxes.empty() )
            {
                // An empty list leaves nodes_ empty, and every query checks that before touching
                // the root.
                return;
            }
            std::iota( elements_.begin(), elements_.end(), index_t { 0 } );
            // Empty boxes get a finite center so that sorting stays sound;
            // they meet nothing wherever they end up.
            std::vector< Point< dimension > > centers( boxes.size() );
            // Each call writes only its own entry of centers, so the loop needs no locking.
            parallel_for( nb_bboxes(),
                [&]( index_t element )
                {
                    if ( !boxes[element].is_empty() )
                    {
                        centers[element] = boxes[element].center();
                    }
                } );
            // With n = 0 this size would wrap around, which is why the empty case returns first.
            nodes_.resize( 2 * boxes.size() - 1 );
            // The root range covers all n positions at slot 0.
            build( { 0, 0, nb_bboxes() }, boxes, centers );
        }

        [[nodiscard]] index_t nb_bboxes() const
        {
            return static_cast< index_t >( elements_.size() );
        }

        [[nodiscard]] const BoundingBox< dimension >& bounding_box() const
        {
            // A function-local static gives an empty tree a box reference that outlives the call.
            static const BoundingBox< dimension > empty;
            return nodes_.empty() ? empty : nodes_.front();
        }

        [[nodiscard]] ClosestElement closest_element_box(
            const Point< dimension >& query,
            absl::FunctionRef< double( const Point< dimension >&, index_t ) >
                distance ) const
        {
            ClosestElement best;
            // An empty tree, or a non-finite distance to the root box, returns best as
            // default-constructed without calling `distance`.
            if ( !nodes_.empty()
                && std::isfinite( box_distance( nodes_.front(), query ) ) )
            {
                closest( root(), query, distance, best );
            }
            return best;
        }

        void box_intersections( const BoundingBox< dimension >& box,
            absl::FunctionRef< void( index_t ) > action ) const
        {
            if ( !nodes_.empty() )
            {
                box_intersections( root(), box, action );
            }
        }

        void self_intersections(
            absl::FunctionRef< void( index_t, index_t ) > action ) const
        {
            if ( nodes_.empty() )
            {
                return;
            }
            tbb::task_group group;
            group.run( [&] { self( group, root(), action ); } );
            group.wait();
        }

    private:
        [[nodiscard]] Range root() const
        {
            return { 0, 0, nb_bboxes() };
        }

        // Splits each range at its median along the widest axis of its box
        // centers, then fills the node boxes on the way back up.
        void build( const Range& range,
            absl::Span< const BoundingBox< dimension > > boxes,
            const std::vector< Point< dimension > >& centers )
        {
            if ( range.is_leaf() )
            {
                // A leaf slot holds a copy of its element's own box.
                nodes_[range.node] = boxes[elements_[range.begin]];
                return;
            }
            // The split axis comes from the box of the centers; since the comparison below is
            // strict, equal extents keep the lower axis.
            BoundingBox< dimension > center_box;
            for ( index_t i = range.begin; i < range.end; i++ )
            {
                center_box.add_point( centers[elements_[i]] );
            }
            const auto extent = center_box.diagonal();
            local_index_t axis = 0;
            for ( local_index_t k = 1; k < dimension; k++ )
            {
                if ( extent.value( k ) > extent.value( axis ) )
                {
                    axis = k;
                }
            }
            const auto first = elements_.begin() + range.begin;
            // After nth_element, position middle holds the element a full sort would put there,
            // with no greater center before it and no smaller one after; order inside each half
            // stays unspecified, which the split does not need.
            std::nth_element( first, elements_.begin() + range.middle(),
                elements_.begin() + range.end,
                [&centers, axis]( index_t element0, index_t element1 ) {
                    return centers[element0].value( axis )
                        < centers[element1].value( axis );
                } );
            // The children own disjoint slices of elements_ and disjoint node slots, so their
            // builds can run at once: the left one as a task, the right one on this thread.
            if ( range.size() >= PARALLEL_BUILD_SIZE )
            {
                tbb::task_group group;
                group.run( [&] { build( range.left(), boxes, centers ); } );
                build( range.right(), boxes, centers );
                // The wait must come before the parent box below reads both children.
                group.wait();
            }
            else
            {
                build( range.left(), boxes, centers );
                build( range.right(), boxes, centers );
            }
            // The parent box is the union of its children, so every node bounds all element boxes
            // beneath it.
            auto box = nodes_[range.left().node];
            box.add_box( nodes_[range.right().node] );
            nodes_[range.node] = box;
        }

        void closest( const Range& range, const Point< dimension >& query,
            absl::FunctionRef< double( const Point< dimension >&, index_t ) >
                distance,
            ClosestElement& best ) const
        {
            if ( range.is_leaf() )
            {
                const auto element = elements_[range.begin];
                const auto value = distance( query, element );
                // A strictly smaller distance wins, and an equal one wins only for a lower element
                // index, so the result does not depend on traversal order.
                if ( value < best.distance
                    || ( value == best.distance && element < best.element ) )
                {
                    best = { element, value };
                }
                return;
            }
            // The nearer child goes first, so best shrinks before the farther child is tested and
            // may let it be pruned.
            auto near = range.left();
            auto far = range.right();
            auto near_distance = box_distance( nodes_[near.node], query );
            auto far_distance = box_distance( nodes_[far.node], query );
            if ( far_distance < near_distance )
            {
                std::swap( near, far );
                std::swap( near_distance, far_distance );
            }
            // A box at the best distance may still hold a tie of lower index.
            if ( std::isfinite( near_distance )
                && near_distance <= best.distance )
            {
                closest( near, query, distance, best );
            }
            // The far child is tested against best after the near child has updated it; a
            // non-finite box distance skips the child.
            if ( std::isfinite( far_distance )
                && far_distance <= best.distance )
            {
                closest( far, query, distance, best );
            }
        }

        void box_intersections( const Range& range,
            const BoundingBox< dimension >& box,
            absl::FunctionRef< void( index_t ) > action ) const
        {
            // A node whose box misses the query box is cut with its whole subtree; each element is
            // reported at most once, in leaf order rather than index order.
            if ( !nodes_[range.node].intersects( box ) )
            {
                return;
            }
            if ( range.is_leaf() )
            {
                action( elements_[range.begin] );
                return;
            }
            box_intersections( range.left(), box, action );
            box_intersections( range.right(), box, action );
        }

        // Pairs inside a subtree: those inside each child, then those across
        // the two children. Every pair of leaves meets in exactly one cross.
        void self( tbb::task_group& group, const Range& range,
            absl::FunctionRef< void( index_t, index_t ) > action ) const
        {
            // A single leaf holds no pair.
            if ( range.size() < 2 )
            {
                return;
            }
            const auto left = range.left();
            const auto right = range.right();
            // Above the threshold each child becomes a task. left and right are captured by value
            // because this call may return before the tasks run, while action stays valid only
            // because self_intersections waits on the group.
            if ( range.size() > PARALLEL_TRAVERSAL_SIZE )
            {
                group.run( [&group, left, action, this]
                    { self( group, left, action ); } );
                group.run( [&group, right, action, this]
                    { self( group, right, action ); } );
            }
            else
            {
                self( group, left, action );
                self( group, right, action );
            }
            // This runs on the current thread while the child tasks may still be running, so
            // action can be called from several threads at once.
            cross( group, left, right, action );
        }

        void cross( tbb::task_group& group, const Range& range0,
            const Range& range1,
            absl::FunctionRef< void( index_t, index_t ) > action ) const
        {
            // A pair of elements is reached only when every pair of enclosing boxes on the way
            // down passes epsilon_intersects; one failing pair prunes all pairs below it.
            if ( !nodes_[range0.node].epsilon_intersects(
                     nodes_[range1.node] ) )
            {
                return;
            }
            if ( range0.is_leaf() && range1.is_leaf() )
            {
                const auto element0 = elements_[range0.begin];
                const auto element1 = elements_[range1.begin];
                // The lower element index always comes first in a reported pair.
                action( std::min( element0, element1 ),
                    std::max( element0, element1 ) );
                return;
            }
            // Descend into the larger side so that both shrink evenly.
            const auto split_first = !range0.is_leaf()
                && ( range1.is_leaf() || range0.size() >= range1.size() );
            // When both sides are inner nodes the larger one is split, with ties going to range0:
            // sizes 3 and 5 split range1. At least one side is an inner node here, and the side
            // chosen for splitting is never a leaf.
            const auto& split = split_first ? range0 : range1;
            const auto& other = split_first ? range1 : range0;
            const auto part0 = split.left();
            const auto part1 = split.right();
            // part0 becomes a task when the two ranges together exceed the threshold; part0 and
            // other are copied into it because the locals end with this call.
            if ( range0.size() + range1.size() > PARALLEL_TRAVERSAL_SIZE )
            {
                group.run( [&group, part0, other, action, this]
                    { cross( group, part0, other, action ); } );
            }
            else
            {
                cross( group, part0, other, action );
            }
            // part1 always runs on this thread.
            cross( group, part1, other, action );
        }

        // elements_[p] is the element at leaf position p; build only reorders it, and it stays
        // fixed afterwards.
        std::vector< index_t > elements_;
        // Slot 0 is the root, whose box bounds every element box.
        std::vector< BoundingBox< dimension > > nodes_;
    };

    template < index_t dimension >
    AABBTree< dimension >::AABBTree()
        : impl_( std::make_unique< Impl >() )
    {
    }

    template < index_t dimension >
    AABBTree< dimension >::AABBTree(
        absl::Span< const BoundingBox< dimension > > boxes )
        : impl_( std::make_unique< Impl >( boxes ) )
    {
    }

    // Defaulted here, where Impl is a complete type, as std::unique_ptr needs for destruction and
    // move assignment.
    template < index_t dimension >
    AABBTree< dimension >::AABBTree( AABBTree&& ) noexcept = default;

    template < index_t dimension >
    AABBTree< dimension >& AABBTree< dimension >::operator=(
        AABBTree&& ) noexcept = default;

    template < index_t dimension >
    AABBTree< dimension >::~AABBTree() = default;

    template < index_t dimension >
    index_t AABBTree< dimension >::nb_bboxes() const
    {
        return impl_->nb_bboxes();
    }

    template < index_t dimension >
    const BoundingBox< dimension >& AABBTree< dimension >::bounding_box() const
    {
        return impl_->bounding_box();
    }

    template < index_t dimension >
    typename AABBTree< dimension >::ClosestElement
    AABBTree< dimension >::closest_element_box( const Point< dimension >& query,
        absl::FunctionRef< double( const Point< dimension >&, index_t ) >
            distance ) const
    {
        return impl_->closest_element_box( query, distance );
    }

    template < index_t dimension >
    void AABBTree< dimension >::compute_bbox_element_bbox_intersections(
        const BoundingBox< dimension >& box,
        absl::FunctionRef< void( index_t ) > action ) const
    {
        impl_->box_intersections( box, action );
    }

    template < index_t dimension >
    std::vector< index_t > AABBTree< dimension >::bbox_element_intersections(
        const BoundingBox< dimension >& box ) const
    {
        std::vector< index_t > result;
        impl_->box_intersections( box,
            [&result]( index_t element ) { result.push_back( element ); } );
        // The tree reports elements in leaf order; sorting gives the caller ascending element
        // indices.
        std::sort( result.begin(), result.end() );
        return result;
    }

    template < index_t dimension >
    void AABBTree< dimension >::compute_self_element_bbox_intersections(
        absl::FunctionRef< void( index_t, index_t ) > action ) const
    {
        impl_->self_intersections( action );
    }

    // The class bodies are instantiated here for 2 and 3 dimensions.
    template class AABBTree< 2 >;
    template class AABBTree< 3 >;
} // namespace quarn
