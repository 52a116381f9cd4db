/*
 * Checks that a triangulated 3D surface is a topological disk and, on success, returns a
 * per-triangle reversal flag that orients every triangle consistently with triangle 0, plus the
 * vertices of its single boundary loop in walking order. TriangleIncidences first gathers, from
 * the triangle vertex lists alone, the triangles around each vertex and the neighbour across each
 * edge. check_manifold fills the neighbours in parallel and rejects repeated vertices, edges used
 * by three or more triangles, and pinched vertices. orient then spreads triangle 0's orientation,
 * rejecting non-orientable or disconnected surfaces, and compute_disk_topology walks the boundary
 * edges into loops and checks the Euler characteristic. Each failure is a CorvaneException
 * prefixed with the operation name.
 */
#include "disk_topology.hpp"

#include <algorithm>
#include <span>

#include <corvane/basic/corvane_exception.hpp>
#include <corvane/basic/parallel_for.hpp>

namespace quarn::detail
{
    namespace
    {
        // Outcome of link_edges for one triangle, kept per triangle so the parallel pass can
        // report it without shared state.
        enum struct TriangleFault : std::uint8_t
        {
            none,
            repeated_vertex,
            non_manifold_edge
        };

        // Triangles by vertex and across edges, from the vertex lists only.
        class TriangleIncidences
        {
        public:
            // adjacent_ and same_direction_ start as NO_ID and 0 and stay so until link_edges
            // fills each triangle's three slots.
            explicit TriangleIncidences(
                const TriangulatedSurface< 3 >& surface )
                : nb_triangles_ { surface.nb_polygons() }
                , vertices_( 3 * std::size_t { nb_triangles_ } )
                , vertex_offsets_( surface.nb_vertices() + 1, 0 )
                , vertex_triangles_( 3 * std::size_t { nb_triangles_ } )
                , adjacent_( 3 * std::size_t { nb_triangles_ }, NO_ID )
                , same_direction_( 3 * std::size_t { nb_triangles_ }, 0 )
            {
                for ( index_t triangle = 0; triangle < nb_triangles_;
                      ++triangle )
                {
                    for ( local_index_t v = 0; v < 3; ++v )
                    {
                        const auto vertex
                            = surface.polygon_vertex( { triangle, v } );
                        vertices_[3 * triangle + v] = vertex;
                        ++vertex_offsets_[vertex + 1];
                    }
                }
                // A prefix sum turns the per-vertex counts stored at index vertex + 1 into range
                // starts. Example: triangles (0,1,2) and (2,1,3) give counts [0,1,2,2,1], then
                // offsets [0,1,3,5,6], so vertex 2's triangles sit in [3,5) and are triangles 0
                // and 1.
                for ( std::size_t vertex = 1; vertex < vertex_offsets_.size();
                      ++vertex )
                {
                    vertex_offsets_[vertex] += vertex_offsets_[vertex - 1];
                }
                // Filled in triangle order: each vertex's list is sorted.
                auto next = vertex_offsets_;
                for ( index_t triangle = 0; triangle < nb_triangles_;
                      ++triangle )
                {
                    for ( local_index_t v = 0; v < 3; ++v )
                    {
                        vertex_triangles_[next[vertices_[3 * triangle + v]]++]
                            = triangle;
                    }
                }
            }

            [[nodiscard]] index_t nb_triangles() const
            {
                return nb_triangles_;
            }

            [[nodiscard]] index_t vertex( index_t triangle, index_t v ) const
            {
                // The v % 3 lets callers ask for edge + 1 or v + 2 and wrap to the first vertex;
                // edge e runs from vertex e to vertex e + 1.
                return vertices_[3 * triangle + v % 3];
            }

            [[nodiscard]] std::span< const index_t > triangles_around(
                index_t vertex ) const
            {
                // Empty for a vertex in no triangle. The range is sorted by triangle index, which
                // is_single_fan relies on for its binary search.
                return { vertex_triangles_.data() + vertex_offsets_[vertex],
                    vertex_triangles_.data() + vertex_offsets_[vertex + 1] };
            }

            [[nodiscard]] index_t adjacent(
                index_t triangle, index_t edge ) const
            {
                return adjacent_[3 * triangle + edge];
            }

            // Whether the adjacent triangle runs along the shared edge in the
            // same direction, i.e. their vertex orders disagree.
            [[nodiscard]] bool same_direction(
                index_t triangle, index_t edge ) const
            {
                return same_direction_[3 * triangle + edge] != 0;
            }

            // Finds the neighbour across each edge; each triangle writes
            // only its own entries.
            [[nodiscard]] TriangleFault link_edges( index_t triangle )
            {
                const auto a = vertex( triangle, 0 );
                const auto b = vertex( triangle, 1 );
                const auto c = vertex( triangle, 2 );
                // A triangle with a repeated vertex returns here with no neighbours linked;
                // check_manifold throws for it before any of its entries are read.
                if ( a == b || b == c || c == a )
                {
                    return TriangleFault::repeated_vertex;
                }
                for ( index_t edge = 0; edge < 3; ++edge )
                {
                    const auto from = vertex( triangle, edge );
                    const auto to = vertex( triangle, edge + 1 );
                    index_t nb_sharing { 0 };
                    // Any triangle sharing the edge from-to must contain from, so only from's list
                    // is scanned. In other, from followed by to means both run from->to (same
                    // direction); to at position v + 2 means other runs to->from, the consistent
                    // case.
                    for ( const auto other : triangles_around( from ) )
                    {
                        if ( other == triangle )
                        {
                            continue;
                        }
                        for ( index_t v = 0; v < 3; ++v )
                        {
                            if ( vertex( other, v ) != from )
                            {
                                continue;
                            }
                            if ( vertex( other, v + 1 ) == to )
                            {
                                same_direction_[3 * triangle + edge] = 1;
                            }
                            else if ( vertex( other, v + 2 ) != to )
                            {
                                continue;
                            }
                            // With several matches only the last is kept, but nb_sharing > 1 then
                            // reports the edge as non-manifold, so that entry is never relied on.
                            adjacent_[3 * triangle + edge] = other;
                            ++nb_sharing;
                        }
                    }
                    if ( nb_sharing > 1 )
                    {
                        return TriangleFault::non_manifold_edge;
                    }
                }
                return TriangleFault::none;
            }

            // Whether the triangles around the vertex are connected through
            // the edges they share at the vertex (one fan).
            [[nodiscard]] bool is_single_fan( index_t vertex_id ) const
            {
                const auto around = triangles_around( vertex_id );
                // Fewer than two triangles cannot split into fans, so a vertex in no triangle or
                // in one triangle passes.
                if ( around.size() < 2 )
                {
                    return true;
                }
                std::vector< std::uint8_t > reached( around.size(), 0 );
                // The stack and reached work on positions within around, not on triangle indices.
                std::vector< std::size_t > stack { 0 };
                reached[0] = 1;
                std::size_t nb_reached { 1 };
                while ( !stack.empty() )
                {
                    const auto triangle = around[stack.back()];
                    stack.pop_back();
                    for ( index_t edge = 0; edge < 3; ++edge )
                    {
                        const auto neighbour = adjacent( triangle, edge );
                        // Only the two edges touching vertex_id are crossed; the opposite edge
                        // leads away from the fan. A neighbour across such an edge also holds
                        // vertex_id, so it is in around and lower_bound finds its exact position.
                        if ( neighbour == NO_ID
                            || ( vertex( triangle, edge ) != vertex_id
                                && vertex( triangle, edge + 1 ) != vertex_id ) )
                        {
                            continue;
                        }
                        const auto position = static_cast< std::size_t >(
                            std::lower_bound(
                                around.begin(), around.end(), neighbour )
                            - around.begin() );
                        if ( reached[position] == 0 )
                        {
                            reached[position] = 1;
                            ++nb_reached;
                            stack.push_back( position );
                        }
                    }
                }
                // Example: two triangles meeting only at this vertex, as in a bow tie, share no
                // edge here, so only one is reached and the vertex fails.
                return nb_reached == around.size();
            }

        private:
            index_t nb_triangles_;
            std::vector< index_t > vertices_;
            std::vector< index_t > vertex_offsets_;
            std::vector< index_t > vertex_triangles_;
            std::vector< index_t > adjacent_;
            std::vector< std::uint8_t > same_direction_;
        };

        void check_manifold( TriangleIncidences& incidences,
            index_t nb_vertices, std::string_view operation )
        {
            const auto nb_triangles = incidences.nb_triangles();
            // One entry per triangle, written by one task each; link_edges writes only its own
            // triangle's slots in incidences, so the tasks do not overlap.
            std::vector< TriangleFault > faults( nb_triangles );
            parallel_for( nb_triangles,
                [&]( index_t triangle )
                { faults[triangle] = incidences.link_edges( triangle ); } );
            // Reported in triangle order whatever the threads did; a repeated
            // vertex first, as it also disturbs its neighbours' edges.
            for ( const auto fault : { TriangleFault::repeated_vertex,
                      TriangleFault::non_manifold_edge } )
            {
                const auto found
                    = std::find( faults.begin(), faults.end(), fault );
                if ( found == faults.end() )
                {
                    continue;
                }
                const auto triangle
                    = static_cast< index_t >( found - faults.begin() );
                if ( fault == TriangleFault::repeated_vertex )
                {
                    throw CorvaneException { "[", operation, "] Triangle ",
                        triangle, " uses one of its vertices more than once." };
                }
                // The fault only says some edge of this triangle had two other users, so the edge
                // is found again to name it. nb_users counts triangles around from that hold to,
                // this triangle included; repeated vertices are already excluded, so each counts
                // once and more than two means three or more users.
                for ( index_t edge = 0; edge < 3; ++edge )
                {
                    // Names the triangle's first edge with three users.
                    const auto from = incidences.vertex( triangle, edge );
                    const auto to = incidences.vertex( triangle, edge + 1 );
                    index_t nb_users { 0 };
                    for ( const auto other :
                        incidences.triangles_around( from ) )
                    {
                        for ( index_t v = 0; v < 3; ++v )
                        {
                            nb_users
                                += incidences.vertex( other, v ) == to ? 1 : 0;
                        }
                    }
                    if ( nb_users > 2 )
                    {
                        throw CorvaneException { "[", operation,
                            "] The edge between vertices ",
                            std::min( from, to ), " and ", std::max( from, to ),
                            " is shared by more than two triangles: the "
                            "surface is not manifold." };
                    }
                }
            }
            // Run only after every edge is linked and proven manifold, since is_single_fan reads
            // the adjacent entries of other triangles.
            std::vector< std::uint8_t > single_fan( nb_vertices );
            parallel_for( nb_vertices,
                [&]( index_t vertex ) {
                    single_fan[vertex]
                        = incidences.is_single_fan( vertex ) ? 1 : 0;
                } );
            const auto pinched
                = std::find( single_fan.begin(), single_fan.end(), 0 );
            if ( pinched != single_fan.end() )
            {
                throw CorvaneException { "[", operation,
                    "] The triangles around vertex ",
                    static_cast< index_t >( pinched - single_fan.begin() ),
                    " form several fans: the surface is not manifold at that "
                    "vertex." };
            }
        }

        // Propagates the orientation of triangle 0 across shared edges.
        std::vector< std::uint8_t > orient(
            const TriangleIncidences& incidences, std::string_view operation )
        {
            // Depth-first spread: a neighbour's flag is the current triangle's flag, flipped when
            // both run along their shared edge the same way. Example: triangle 0 (0,1,2) and
            // neighbour (1,2,3) both run 1->2, so the neighbour gets 1; read backwards as (3,2,1)
            // it crosses that edge as 2->1.
            const auto nb_triangles = incidences.nb_triangles();
            std::vector< std::uint8_t > reached( nb_triangles, 0 );
            std::vector< std::uint8_t > reversed( nb_triangles, 0 );
            std::vector< index_t > stack { 0 };
            reached[0] = 1;
            index_t nb_reached { 1 };
            while ( !stack.empty() )
            {
                const auto triangle = stack.back();
                stack.pop_back();
                for ( index_t edge = 0; edge < 3; ++edge )
                {
                    const auto neighbour
                        = incidences.adjacent( triangle, edge );
                    if ( neighbour == NO_ID )
                    {
                        continue;
                    }
                    const std::uint8_t expected = reversed[triangle]
                        ^ ( incidences.same_direction( triangle, edge ) ? 1
                                                                        : 0 );
                    if ( reached[neighbour] == 0 )
                    {
                        reached[neighbour] = 1;
                        reversed[neighbour] = expected;
                        ++nb_reached;
                        stack.push_back( neighbour );
                    }
                    else if ( reversed[neighbour] != expected )
                    {
                        // Reaching a triangle again with the other flag means a cycle of
                        // neighbours flips orientation, as on a Möbius strip.
                        throw CorvaneException { "[", operation,
                            "] The surface is not orientable, so it is not a "
                            "topological disk." };
                    }
                }
            }
            // Fewer triangles reached than exist means another connected piece; the lowest-index
            // unreached triangle is named.
            if ( nb_reached != nb_triangles )
            {
                const auto unreached = static_cast< index_t >(
                    std::find( reached.begin(), reached.end(), 0 )
                    - reached.begin() );
                throw CorvaneException { "[", operation,
                    "] The surface has several pieces: triangle ", unreached,
                    " is not connected to triangle 0." };
            }
            return reversed;
        }
    } // namespace

    DiskTopology compute_disk_topology(
        const TriangulatedSurface< 3 >& surface, std::string_view operation )
    {
        // Checked first because orient starts from triangle 0, which must exist.
        if ( surface.nb_polygons() == 0 )
        {
            throw CorvaneException { "[", operation,
                "] The surface has no triangle." };
        }
        TriangleIncidences incidences { surface };
        check_manifold( incidences, surface.nb_vertices(), operation );
        DiskTopology topology;
        topology.reversed = orient( incidences, operation );

        // Each boundary vertex of an oriented manifold has exactly one
        // outgoing boundary edge: following them walks the loops.
        const auto nb_triangles = incidences.nb_triangles();
        std::vector< index_t > boundary_next( surface.nb_vertices(), NO_ID );
        std::vector< index_t > loop_starts;
        std::size_t nb_boundary_edges { 0 };
        // Boundary edges are those with no neighbour; they are turned to triangle 0's orientation
        // through reversed so every loop is walked in one consistent direction.
        for ( index_t triangle = 0; triangle < nb_triangles; ++triangle )
        {
            for ( index_t edge = 0; edge < 3; ++edge )
            {
                if ( incidences.adjacent( triangle, edge ) != NO_ID )
                {
                    continue;
                }
                auto from = incidences.vertex( triangle, edge );
                auto to = incidences.vertex( triangle, edge + 1 );
                // A reversed triangle's edge is read backwards, so from and to follow the common
                // orientation.
                if ( topology.reversed[triangle] != 0 )
                {
                    std::swap( from, to );
                }
                boundary_next[from] = to;
                ++nb_boundary_edges;
            }
        }
        std::vector< std::uint8_t > on_loop( surface.nb_vertices(), 0 );
        index_t nb_loops { 0 };
        for ( index_t vertex = 0; vertex < surface.nb_vertices(); ++vertex )
        {
            if ( boundary_next[vertex] == NO_ID || on_loop[vertex] != 0 )
            {
                continue;
            }
            ++nb_loops;
            // The walk stops on returning to a vertex already on a loop, or at NO_ID. Only the
            // first loop, the one starting at the lowest-index boundary vertex, fills
            // topology.boundary; later loops are only counted for the error message.
            for ( auto current = vertex;
                  current != NO_ID && on_loop[current] == 0;
                  current = boundary_next[current] )
            {
                on_loop[current] = 1;
                if ( nb_loops == 1 )
                {
                    topology.boundary.push_back( current );
                }
            }
        }
        if ( nb_loops == 0 )
        {
            throw CorvaneException { "[", operation,
                "] The surface is closed: a topological disk has one "
                "boundary loop." };
        }
        if ( nb_loops > 1 )
        {
            throw CorvaneException { "[", operation, "] The surface has ",
                nb_loops,
                " boundary loops: a topological disk has exactly one." };
        }
        // Vertices in no triangle are left out of V, so unused vertices do not disturb the Euler
        // characteristic.
        std::size_t nb_used_vertices { 0 };
        for ( index_t vertex = 0; vertex < surface.nb_vertices(); ++vertex )
        {
            nb_used_vertices
                += incidences.triangles_around( vertex ).empty() ? 0 : 1;
        }
        // Each interior edge is seen by two triangles and each boundary edge by one, so 3F + B =
        // 2E. Example: a square split into two triangles has F = 2, B = 4, E = (6 + 4) / 2 = 5, V
        // = 4, and V + F - E = 1.
        const auto nb_edges
            = ( 3 * std::size_t { nb_triangles } + nb_boundary_edges ) / 2;
        // Connected, orientable, one boundary loop: Euler characteristic
        // 1 - 2 * genus.
        const auto euler_characteristic
            = static_cast< long long >( nb_used_vertices + nb_triangles )
            - static_cast< long long >( nb_edges );
        if ( euler_characteristic != 1 )
        {
            // Genus follows from characteristic 1 - 2 * genus: a characteristic of -1 reports
            // genus 1, -3 reports genus 2.
            throw CorvaneException { "[", operation,
                "] The surface has handles (genus ",
                ( 1 - euler_characteristic ) / 2,
                "): it is not a topological disk." };
        }
        return topology;
    }
} // namespace quarn::detail
