/*
 * Finds which lower-dimensional entities lie inside a surface or volume without bounding it. Each
 * entity's nodes are first reduced to a sorted distinct list. For each host, all surfaces then all
 * volumes, the host's nodes and its boundary entities' nodes are stamped, and the boundary's whole
 * closure is excluded. Any other lower entity whose nodes all belong to the host, and which is not
 * wholly on its boundary, is reported as embedded in it. Boundary edge and face sets are built
 * lazily, only for an entity touching nothing but boundary nodes.
 */
#include "msh_embeddings.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

#include <absl/container/flat_hash_set.h>

namespace quarn::detail
{
    namespace
    {
        using EntityNodes = std::vector< std::vector< index_t > >;

        // An entity without elements gets an empty list.
        std::array< EntityNodes, 4 > distinct_nodes( const MshContent& content )
        {
            std::array< EntityNodes, 4 > result;
            for ( index_t dimension = 0; dimension < 4; ++dimension )
            {
                for ( const auto& entity : content.entities[dimension] )
                {
                    auto nodes = entity.element_nodes;
                    std::sort( nodes.begin(), nodes.end() );
                    nodes.erase( std::unique( nodes.begin(), nodes.end() ),
                        nodes.end() );
                    result[dimension].push_back( std::move( nodes ) );
                }
            }
            return result;
        }

        class EmbeddingFinder
        {
        public:
            // Node indices in element_nodes must be below the node count, since they index the
            // stamp vectors directly.
            explicit EmbeddingFinder( const MshContent& content )
                : content_( content )
                , nodes_( distinct_nodes( content ) )
                , node_stamps_( content.node_points.size(), 0 )
                , boundary_node_stamps_( content.node_points.size(), 0 )
            {
                for ( index_t dimension = 0; dimension < 4; ++dimension )
                {
                    excluded_stamps_[dimension].assign(
                        content.entities[dimension].size(), 0 );
                }
            }

            std::vector< MshEmbedding > find()
            {
                // Only surfaces and volumes act as hosts; points inside curves are never sought.
                for ( const index_t host_dimension : { 2u, 3u } )
                {
                    for ( index_t host = 0;
                          host < content_.entities[host_dimension].size();
                          ++host )
                    {
                        find_in_host( host_dimension, host );
                    }
                }
                // find_msh_embeddings calls this once on a temporary, so moving the result out
                // costs no copy.
                return std::move( result_ );
            }

        private:
            void find_in_host( index_t host_dimension, index_t host )
            {
                // The vectors start at 0 and the first stamp is 1, so nothing counts as marked
                // before a host stamps it, and marks from earlier hosts become stale.
                ++stamp_;
                for ( const auto node : nodes_[host_dimension][host] )
                {
                    node_stamps_[node] = stamp_;
                }
                for ( const auto boundary :
                    content_.entities[host_dimension][host].boundaries )
                {
                    for ( const auto node :
                        nodes_[host_dimension - 1][boundary] )
                    {
                        boundary_node_stamps_[node] = stamp_;
                    }
                    // Excludes boundary curves together with their end points, whose nodes belong
                    // to the host but which must not be reported as embedded.
                    exclude_closure( host_dimension - 1, boundary );
                }
                // Counts host_dimension − 1 down to 0 without wrapping the unsigned index.
                for ( auto dimension = host_dimension; dimension-- > 0; )
                {
                    for ( index_t entity = 0;
                          entity < content_.entities[dimension].size();
                          ++entity )
                    {
                        // The cheap exclusion test runs first and spares the node scans.
                        if ( excluded_stamps_[dimension][entity] == stamp_
                            || !lies_in_host(
                                dimension, entity, host_dimension, host ) )
                        {
                            continue;
                        }
                        result_.push_back(
                            { dimension, entity, host_dimension, host } );
                    }
                }
            }

            // All of the entity's nodes are the host's, and some element of
            // it does not lie on the host's boundary.
            [[nodiscard]] bool lies_in_host( index_t dimension, index_t entity,
                index_t host_dimension, index_t host )
            {
                // An empty list passes all_of but fails any_of, then has no elements to test, so
                // entities without elements are never reported.
                const auto& nodes = nodes_[dimension][entity];
                if ( !std::all_of( nodes.begin(), nodes.end(),
                         [this]( index_t node )
                         { return node_stamps_[node] == stamp_; } ) )
                {
                    return false;
                }
                if ( std::any_of( nodes.begin(), nodes.end(),
                         [this]( index_t node )
                         { return boundary_node_stamps_[node] != stamp_; } ) )
                {
                    // A curve with nodes 5, 6, 7, where only 5 and 7 lie on the boundary, is
                    // embedded because of node 6.
                    return true;
                }
                // Rare: every node is on the boundary, as for a segment
                // crossing the host between two boundary nodes.
                if ( dimension == 0 )
                {
                    // A point whose single node is on the boundary sits on it and is not embedded.
                    return false;
                }
                // The edge and face sets are built at most once per host, and only when this rare
                // case occurs.
                if ( boundary_elements_stamp_ != stamp_ )
                {
                    collect_boundary_elements( host_dimension, host );
                }
                const auto& element = content_.entities[dimension][entity];
                for ( index_t e = 0; e < element.nb_elements(); ++e )
                {
                    // A segment with nodes 9, 4 keys as {4, 9, NO_ID}, the same form
                    // collect_boundary_elements inserts for a face side 4–9.
                    const auto key = element_key( element, e );
                    const auto& keys
                        = dimension == 1 ? boundary_edges_ : boundary_faces_;
                    if ( !keys.contains( key ) )
                    {
                        return true;
                    }
                }
                return false;
            }

            // The sorted first three (at most) nodes of an element: enough
            // to tell apart the segments or polygons of one mesh.
            static std::array< index_t, 3 > element_key(
                const MshEntity& entity, index_t element )
            {
                std::array< index_t, 4 > nodes { NO_ID, NO_ID, NO_ID, NO_ID };
                const auto begin = entity.element_offsets[element];
                const auto size = std::min< index_t >(
                    entity.element_offsets[element + 1] - begin, 4 );
                std::copy_n(
                    entity.element_nodes.begin() + begin, size, nodes.begin() );
                // The NO_ID padding sorts last.
                std::sort( nodes.begin(), nodes.end() );
                return { nodes[0], nodes[1], nodes[2] };
            }

            void collect_boundary_elements(
                index_t host_dimension, index_t host )
            {
                boundary_elements_stamp_ = stamp_;
                boundary_edges_.clear();
                boundary_faces_.clear();
                for ( const auto boundary :
                    content_.entities[host_dimension][host].boundaries )
                {
                    const auto& entity
                        = content_.entities[host_dimension - 1][boundary];
                    for ( index_t e = 0; e < entity.nb_elements(); ++e )
                    {
                        const auto begin = entity.element_offsets[e];
                        const auto size = entity.element_offsets[e + 1] - begin;
                        // Two-node elements are boundary curve segments of a surface host. Any
                        // other element is a face, and its sides are also recorded so that a curve
                        // running along mesh edges of a boundary surface counts as on the
                        // boundary.
                        if ( size == 2 )
                        {
                            boundary_edges_.insert( element_key( entity, e ) );
                            continue;
                        }
                        boundary_faces_.insert( element_key( entity, e ) );
                        // The modulo closes the polygon: triangle 3, 8, 5 gives edges {3, 8}, {5,
                        // 8} and {3, 5}.
                        for ( index_t v = 0; v < size; ++v )
                        {
                            auto a = entity.element_nodes[begin + v];
                            auto b
                                = entity
                                      .element_nodes[begin + ( v + 1 ) % size];
                            boundary_edges_.insert(
                                { std::min( a, b ), std::max( a, b ), NO_ID } );
                        }
                    }
                }
            }

            void exclude_closure( index_t dimension, index_t entity )
            {
                auto& stamp = excluded_stamps_[dimension][entity];
                // Stops at entities already excluded for this host, so a shared boundary, such as
                // a point ending two curves, is visited once.
                if ( stamp == stamp_ )
                {
                    return;
                }
                stamp = stamp_;
                // Points have no bounding entities to follow.
                if ( dimension > 0 )
                {
                    for ( const auto boundary :
                        content_.entities[dimension][entity].boundaries )
                    {
                        exclude_closure( dimension - 1, boundary );
                    }
                }
            }

            const MshContent& content_;
            // Each entity's sorted distinct node indices, per dimension.
            std::array< EntityNodes, 4 > nodes_;
            // Stamps instead of flags: nothing to clear between hosts.
            std::vector< std::uint64_t > node_stamps_;
            // Equal to stamp_ for nodes of the current host's bounding entities.
            std::vector< std::uint64_t > boundary_node_stamps_;
            // Equal to stamp_ for entities in the current host's boundary closure.
            std::array< std::vector< std::uint64_t >, 4 > excluded_stamps_;
            std::uint64_t stamp_ { 0 };
            // The stamp of the host for which the edge and face sets were last built.
            std::uint64_t boundary_elements_stamp_ { 0 };
            absl::flat_hash_set< std::array< index_t, 3 > > boundary_edges_;
            absl::flat_hash_set< std::array< index_t, 3 > > boundary_faces_;
            std::vector< MshEmbedding > result_;
        };
    } // namespace

    std::vector< MshEmbedding > find_msh_embeddings( const MshContent& content )
    {
        return EmbeddingFinder { content }.find();
    }
} // namespace quarn::detail
