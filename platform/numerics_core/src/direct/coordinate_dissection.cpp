/*
 * Orders a sparse symmetric pattern by nested dissection guided by one 3-D point per node, instead
 * of by the graph alone. The off-diagonal entries are first turned into neighbour lists in both
 * directions. A Dissector then splits ranges of its node permutation at the median coordinate,
 * along the axis that gives the smallest separator, and reorders each range as left side, right
 * side, separator until a range holds at most LEAF_SIZE nodes. Parts are numbered in the order
 * they are produced, so children come before the separator that divides them, and each node is
 * mapped to its part.
 */
#include "direct/coordinate_dissection.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

#include <corvane/basic/parallel_for.hpp>

#include "memory/huge_pages.hpp"

namespace quarn::detail
{
    namespace
    {
        // Parts this small are left to the minimum-degree order.
        constexpr int LEAF_SIZE = 256;

        // Compressed lists: the neighbours of node n are neighbours[starts[n]] up to
        // neighbours[starts[n + 1]].
        struct Adjacency
        {
            std::vector< int > starts;
            std::vector< int > neighbours;
        };

        // Each off-diagonal entry adds the edge in both directions, so a pattern that stores both
        // triangles lists each neighbour twice, which the side tests tolerate. column_starts must
        // hold one entry more than there are points.
        Adjacency symmetric_adjacency( std::span< const int > column_starts,
            std::span< const int > row_indices )
        {
            const auto nb_nodes
                = static_cast< int >( column_starts.size() ) - 1;
            Adjacency adjacency;
            // Counts go one slot to the right so that the running sum below leaves each start
            // offset in place, e.g. counts 2, 1, 3 give starts 0, 2, 3, 6.
            adjacency.starts.assign( nb_nodes + 1, 0 );
            for ( int column = 0; column < nb_nodes; column++ )
            {
                for ( auto entry = column_starts[column];
                      entry < column_starts[column + 1]; entry++ )
                {
                    const auto row = row_indices[entry];
                    if ( row != column )
                    {
                        adjacency.starts[row + 1]++;
                        adjacency.starts[column + 1]++;
                    }
                }
            }
            for ( int node = 0; node < nb_nodes; node++ )
            {
                adjacency.starts[node + 1] += adjacency.starts[node];
            }
            resize_with_huge_pages( adjacency.neighbours,
                static_cast< std::size_t >( adjacency.starts.back() ) );
            // Write cursors: each next[n] begins at starts[n] and ends at starts[n + 1] once every
            // edge is placed.
            auto next = adjacency.starts;
            for ( int column = 0; column < nb_nodes; column++ )
            {
                for ( auto entry = column_starts[column];
                      entry < column_starts[column + 1]; entry++ )
                {
                    const auto row = row_indices[entry];
                    if ( row != column )
                    {
                        adjacency.neighbours[next[row]++] = column;
                        adjacency.neighbours[next[column]++] = row;
                    }
                }
            }
            return adjacency;
        }

        // A range of the dissection order making one part.
        struct Range
        {
            // Half-open positions in the Dissector's nodes_ permutation, not node indices.
            int begin;
            int end;
        };

        class Dissector
        {
        public:
            Dissector( const Adjacency& adjacency,
                std::span< const std::array< double, 3 > > points )
                : adjacency_( adjacency )
                , points_( points )
                , nodes_( points.size() )
                , labels_( points.size(), NO_LABEL )
            {
                for ( std::size_t node = 0; node < nodes_.size(); node++ )
                {
                    nodes_[node] = static_cast< int >( node );
                }
            }

            // Parts of the whole graph, each after those it separates, and
            // how many lie on the first cut's left side.
            std::pair< std::vector< Range >, int > dissect()
            {
                const auto nb_nodes = static_cast< int >( nodes_.size() );
                std::vector< Range > parts;
                // A graph of at most LEAF_SIZE nodes is a single part and no cut is made, so
                // nb_left_parts is 0.
                if ( nb_nodes <= LEAF_SIZE )
                {
                    parts.push_back( { 0, nb_nodes } );
                    return { parts, 0 };
                }
                // The halves never touch each other's nodes (the separator
                // lies between them): they are dissected concurrently.
                const auto [left, right] = split( { 0, nb_nodes } );
                std::vector< Range > right_parts;
                // The halves are captured by copy because a C++17 lambda cannot capture structured
                // bindings; each half appends to its own vector, so neither writes to the other's.
                parallel_for_blocks( 2,
                    [&, left = left, right = right]( index_t half )
                    {
                        if ( half == 0 )
                        {
                            dissect( left, parts );
                        }
                        else
                        {
                            dissect( right, right_parts );
                        }
                    } );
                const auto nb_left_parts = static_cast< int >( parts.size() );
                parts.insert(
                    parts.end(), right_parts.begin(), right_parts.end() );
                // The top separator comes last, after every part it separates; it fills the
                // positions from the end of the right half to the end of the whole order.
                parts.push_back( { right.end, nb_nodes } );
                return { parts, nb_left_parts };
            }

            [[nodiscard]] const std::vector< int >& nodes() const
            {
                return nodes_;
            }

        private:
            // Side labels are 2 * code and 2 * code + 1 with code at least 1, and -1 ^ 1 is -2, so
            // a node that was never labelled never counts as being on the other side.
            static constexpr std::int64_t NO_LABEL = -1;

            // Each range yields its left parts, then its right parts, then its own separator, the
            // same order dissect() uses for the whole graph.
            void dissect( Range range, std::vector< Range >& parts )
            {
                if ( range.end - range.begin <= LEAF_SIZE )
                {
                    parts.push_back( range );
                    return;
                }
                const auto [left, right] = split( range );
                dissect( left, parts );
                dissect( right, parts );
                parts.push_back( { right.end, range.end } );
            }

            // Labels of the two sides of a range's cut, distinct from those
            // of every other range (its ancestors' separators keep theirs).
            std::pair< std::int64_t, std::int64_t > side_labels(
                Range range ) const
            {
                // Since end never exceeds the node count, begin * (count + 1) + end differs for
                // every range; e.g. with 1000 nodes, [0, 600) gets labels 1200 and 1201.
                // Neighbours outside the range carry labels of other ranges or none, so only nodes
                // inside the range can match.
                const auto code = static_cast< std::int64_t >( range.begin )
                        * static_cast< std::int64_t >( nodes_.size() + 1 )
                    + range.end;
                return { 2 * code, 2 * code + 1 };
            }

            // Labels the lower half of the range along the axis as the left
            // side, the rest as the right side (ties broken by node index).
            void label_sides( Range range, int axis )
            {
                const auto size = range.end - range.begin;
                std::vector< std::pair< double, int > > keys(
                    static_cast< std::size_t >( size ) );
                for ( int index = 0; index < size; index++ )
                {
                    const auto node = nodes_[range.begin + index];
                    // NaN last, so that the order stays a strict one.
                    const auto coordinate = points_[node][axis];
                    // Pairs compare by coordinate first and then by node, which gives the tie
                    // break.
                    keys[index] = { std::isnan( coordinate )
                            ? std::numeric_limits< double >::infinity()
                            : coordinate,
                        node };
                }
                // With 7 nodes the 3 smallest keys become the left side and the other 4 the right
                // side; nth_element only partitions, it does not sort.
                const auto middle = keys.begin() + size / 2;
                std::nth_element( keys.begin(), middle, keys.end() );
                const auto [left, right] = side_labels( range );
                for ( int index = 0; index < size; index++ )
                {
                    labels_[keys[index].second]
                        = index < size / 2 ? left : right;
                }
            }

            [[nodiscard]] bool touches_other_side( int node ) const
            {
                // XOR with 1 swaps the two labels of one range's pair.
                const auto other = labels_[node] ^ 1;
                for ( auto entry = adjacency_.starts[node];
                      entry < adjacency_.starts[node + 1]; entry++ )
                {
                    if ( labels_[adjacency_.neighbours[entry]] == other )
                    {
                        return true;
                    }
                }
                return false;
            }

            // Nodes of each side along the cut.
            std::pair< int, int > cut_sizes( Range range ) const
            {
                // A node counts once on its own side however many neighbours it has across the
                // cut.
                const auto left = side_labels( range ).first;
                std::pair< int, int > sizes { 0, 0 };
                for ( auto index = range.begin; index < range.end; index++ )
                {
                    const auto node = nodes_[index];
                    if ( touches_other_side( node ) )
                    {
                        ( labels_[node] == left ? sizes.first
                                                : sizes.second )++;
                    }
                }
                return sizes;
            }

            // Cuts the range along the axis with the smallest separator and
            // reorders it as left side, right side, separator.
            std::pair< Range, Range > split( Range range )
            {
                int best_axis { 0 };
                // The strict comparison keeps the earliest axis when two axes tie.
                int best_size { std::numeric_limits< int >::max() };
                for ( int axis = 0; axis < 3; axis++ )
                {
                    label_sides( range, axis );
                    const auto [left, right] = cut_sizes( range );
                    if ( std::min( left, right ) < best_size )
                    {
                        best_size = std::min( left, right );
                        best_axis = axis;
                    }
                }
                // The loop left the labels from axis 2, so only another winning axis needs
                // labelling again.
                if ( best_axis != 2 )
                {
                    label_sides( range, best_axis );
                }
                const auto [left_cut, right_cut] = cut_sizes( range );
                const auto [left_label, right_label] = side_labels( range );
                // Only the boundary nodes of one side are taken, the smaller one with left on a
                // tie. Every node of the other side that touched them then borders only the
                // separator, so the two halves share no edge.
                const auto separator_side
                    = left_cut <= right_cut ? left_label : right_label;
                const auto size = range.end - range.begin;
                std::vector< int > left_nodes;
                std::vector< int > right_nodes;
                std::vector< int > separator;
                left_nodes.reserve( static_cast< std::size_t >( size ) );
                right_nodes.reserve( static_cast< std::size_t >( size ) );
                for ( auto index = range.begin; index < range.end; index++ )
                {
                    const auto node = nodes_[index];
                    if ( labels_[node] == separator_side
                        && touches_other_side( node ) )
                    {
                        separator.push_back( node );
                    }
                    else
                    {
                        ( labels_[node] == left_label ? left_nodes
                                                      : right_nodes )
                            .push_back( node );
                    }
                }
                // The three groups are written back over the range in place, so the separator ends
                // up at the tail, where callers find it as the range from right.end to range.end.
                auto next = nodes_.begin() + range.begin;
                next = std::copy( left_nodes.begin(), left_nodes.end(), next );
                next
                    = std::copy( right_nodes.begin(), right_nodes.end(), next );
                std::copy( separator.begin(), separator.end(), next );
                const auto middle
                    = range.begin + static_cast< int >( left_nodes.size() );
                const auto separator_begin
                    = middle + static_cast< int >( right_nodes.size() );
                // Each half holds fewer nodes than the range because the left side has at most
                // half the nodes and the right side at most half rounded up, so the recursion
                // ends.
                return { { range.begin, middle }, { middle, separator_begin } };
            }

            const Adjacency& adjacency_;
            std::span< const std::array< double, 3 > > points_;
            std::vector< int > nodes_;
            std::vector< std::int64_t > labels_;
        };
    } // namespace

    CoordinateDissection dissect_by_coordinates(
        std::span< const int > column_starts,
        std::span< const int > row_indices,
        std::span< const std::array< double, 3 > > points )
    {
        const auto adjacency
            = symmetric_adjacency( column_starts, row_indices );
        Dissector dissector { adjacency, points };
        const auto [parts, nb_left_parts] = dissector.dissect();
        CoordinateDissection dissection;
        dissection.nb_left_parts = nb_left_parts;
        // The parts cover every position of the order exactly once, so each node gets exactly one
        // part number.
        dissection.part.resize( points.size() );
        dissection.nb_parts = static_cast< int >( parts.size() );
        for ( int part = 0; part < dissection.nb_parts; part++ )
        {
            for ( auto index = parts[part].begin; index < parts[part].end;
                  index++ )
            {
                dissection.part[dissector.nodes()[index]] = part;
            }
        }
        return dissection;
    }
} // namespace quarn::detail
