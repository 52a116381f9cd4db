/*
 * Remeshes one triangulated surface so that given quadrangles come out as unions of its triangles,
 * then drops the triangles under them. Triangles live in an append-only array with a parallel
 * alive flag: kill only clears the flag, while create appends, registers the id in the per-vertex
 * lists and, once a grid exists, in the uniform grid. Because of this, ids stay stable and every
 * reader must skip dead entries and stale list entries. Vertices go in through insert_vertex,
 * which builds the grid on first use. carve_quadrangles then recovers each side by flips and
 * collapses in the quadrangle's plane. Each recovered side goes into the shared constrained set,
 * so edge splits and walks in recover_edge stop at it.
 */
#include "surface_patch.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <corvane/basic/logger.hpp>

namespace quarn::detail
{
    namespace
    {
        // Compares triangles as vertex sets: two triangles over the same vertices but opposite
        // orientation sort to the same array.
        std::array< index_t, 3 > sorted_triangle( std::array< index_t, 3 > t )
        {
            std::sort( t.begin(), t.end() );
            return t;
        }

        // Coordinates in a plane through the origin.
        struct Plane
        {
            // Builds an orthonormal basis (u, v) of the plane perpendicular to `normal`; a zero
            // normal would divide by zero.
            explicit Plane( const Coordinates& normal )
            {
                const auto n = ( 1. / norm( normal ) ) * normal;
                // The helper axis must not be near parallel to n, or the cross product would be
                // tiny. When |n[0]| < 0.6, the x axis is far enough from n; otherwise the y axis
                // is used.
                const Coordinates axis = std::abs( n[0] ) < 0.6
                    ? Coordinates { 1, 0, 0 }
                    : Coordinates { 0, 1, 0 };
                u = cross( n, axis );
                u = ( 1. / norm( u ) ) * u;
                // n and u are orthonormal, so v needs no normalisation.
                v = cross( n, u );
            }
            [[nodiscard]] std::array< double, 2 > project(
                const Coordinates& p ) const
            {
                return { dot( p, u ), dot( p, v ) };
            }
            Coordinates u;
            Coordinates v;
        };

        // Twice the signed area of (a, b, c): positive when c lies left of a→b, negative when
        // right, zero when collinear.
        double orient( const std::array< double, 2 >& a,
            const std::array< double, 2 >& b, const std::array< double, 2 >& c )
        {
            return ( b[0] - a[0] ) * ( c[1] - a[1] )
                - ( b[1] - a[1] ) * ( c[0] - a[0] );
        }
    } // namespace

    // By the Voronoi regions of the triangle.
    Closest closest_on_triangle( const Coordinates& p, const Coordinates& a,
        const Coordinates& b, const Coordinates& c )
    {
        // Tests the Voronoi regions in turn: vertex a, vertex b, edge ab, vertex c, edge ac, edge
        // bc, then the interior. The returned barycentric weights are (u, v, w) for a, b and c and
        // always sum to 1.
        const auto ab = b - a;
        const auto ac = c - a;
        const auto ap = p - a;
        const auto d1 = dot( ab, ap );
        const auto d2 = dot( ac, ap );
        const auto at = [&]( double u, double v, double w )
        {
            const auto q = u * a + ( v * b + w * c );
            return Closest { norm( p - q ), { u, v, w } };
        };
        // p lies behind a with respect to both edges leaving a, so a itself is closest.
        if ( d1 <= 0 && d2 <= 0 )
        {
            return at( 1, 0, 0 );
        }
        const auto bp = p - b;
        const auto d3 = dot( ab, bp );
        const auto d4 = dot( ac, bp );
        if ( d3 >= 0 && d4 <= d3 )
        {
            return at( 0, 1, 0 );
        }
        // vc is the signed area weight of c; when it is not positive and p projects between a and
        // b, the closest point is on edge ab at parameter v.
        const auto vc = d1 * d4 - d3 * d2;
        if ( vc <= 0 && d1 >= 0 && d3 <= 0 )
        {
            const auto v = d1 / ( d1 - d3 );
            return at( 1 - v, v, 0 );
        }
        const auto cp = p - c;
        const auto d5 = dot( ab, cp );
        const auto d6 = dot( ac, cp );
        if ( d6 >= 0 && d5 <= d6 )
        {
            return at( 0, 0, 1 );
        }
        const auto vb = d5 * d2 - d1 * d6;
        if ( vb <= 0 && d2 >= 0 && d6 <= 0 )
        {
            const auto w = d2 / ( d2 - d6 );
            return at( 1 - w, 0, w );
        }
        // Edge bc uses the differences d4 - d3 and d5 - d6, which are the projections of p onto bc
        // measured from b and from c.
        const auto va = d3 * d6 - d5 * d4;
        if ( va <= 0 && ( d4 - d3 ) >= 0 && ( d5 - d6 ) >= 0 )
        {
            const auto w = ( d4 - d3 ) / ( ( d4 - d3 ) + ( d5 - d6 ) );
            return at( 0, 1 - w, w );
        }
        // Only the interior remains; v and w come from the area weights of b and c. For example, p
        // above the centroid gives va = vb = vc and weights (1/3, 1/3, 1/3).
        const auto denominator = 1. / ( va + vb + vc );
        const auto v = vb * denominator;
        const auto w = vc * denominator;
        return at( 1 - v - w, v, w );
    }


    // Only references are kept to `points`, `fixed` and `constrained`, so they must outlive the
    // patch. Edges recovered later are written into `constrained` and stay visible to the caller.
    SurfacePatch::SurfacePatch( const std::vector< Coordinates >& points,
        index_t nb_hexahedral, const std::vector< bool >& fixed,
        absl::flat_hash_set< std::uint64_t >& constrained )
        : points_( points )
        , nb_hexahedral_( nb_hexahedral )
        , fixed_( fixed )
        , constrained_( constrained )
    {
    }

    void SurfacePatch::add_triangle( const std::array< index_t, 3 >& triangle )
    {
        create( triangle );
    }

    // The new id is the array size, so ids are never reused and a killed slot stays in place.
    // Before the grid is built (cell_size_ is 0), grid registration is left to build_grid.
    index_t SurfacePatch::create( const std::array< index_t, 3 >& triangle )
    {
        const auto id = static_cast< index_t >( triangles_.size() );
        triangles_.push_back( triangle );
        alive_.push_back( true );
        for ( const auto v : triangle )
        {
            around_[v].push_back( id );
        }
        if ( cell_size_ > 0 )
        {
            add_to_grid( id );
        }
        return id;
    }

    // around_ lists are append-only. They can name killed triangles, and after a collapse they can
    // name triangles that no longer contain `vertex`, or the same id twice. Hence the filtering
    // and deduplication. The result is sorted by id, and empty for an unknown vertex.
    std::vector< index_t > SurfacePatch::around( index_t vertex ) const
    {
        std::vector< index_t > result;
        const auto found = around_.find( vertex );
        if ( found == around_.end() )
        {
            return result;
        }
        for ( const auto t : found->second )
        {
            if ( alive_[t]
                 && std::find( triangles_[t].begin(), triangles_[t].end(),
                        vertex )
                        != triangles_[t].end() )
            {
                result.push_back( t );
            }
        }
        std::sort( result.begin(), result.end() );
        result.erase( std::unique( result.begin(), result.end() ), result.end() );
        return result;
    }

    // Returns the lowest-id live triangle holding both a and b, other than `excluded`, whichever
    // way the edge runs in it.
    std::optional< index_t > SurfacePatch::triangle_with_edge(
        index_t a, index_t b, index_t excluded ) const
    {
        for ( const auto t : around( a ) )
        {
            if ( t != excluded
                 && std::find( triangles_[t].begin(), triangles_[t].end(), b )
                        != triangles_[t].end() )
            {
                return t;
            }
        }
        return std::nullopt;
    }

    // Returns the first corner that is neither a nor b; passing NO_ID as b gives the first corner
    // other than a. NO_ID comes back only when no such corner exists.
    index_t SurfacePatch::third_vertex(
        index_t triangle, index_t a, index_t b ) const
    {
        for ( const auto v : triangles_[triangle] )
        {
            if ( v != a && v != b )
            {
                return v;
            }
        }
        return NO_ID;
    }

    void SurfacePatch::split_edges( const absl::flat_hash_map< std::uint64_t,
        std::vector< index_t > >& subdivisions )
    {
        // The bound is re-read on each pass, so pieces appended below are also visited by this
        // loop. A triangle with several subdivided edges therefore splits along one edge now, and
        // its pieces split along the others later.
        for ( index_t t = 0; t < triangles_.size(); ++t )
        {
            if ( !alive_[t] )
            {
                continue;
            }
            for ( local_index_t e = 0; e < 3; ++e )
            {
                // This is a copy, because create below may reallocate triangles_.
                const auto triangle = triangles_[t];
                const auto a = triangle[e];
                const auto b = triangle[( e + 1 ) % 3];
                const auto found = subdivisions.find( edge_key( a, b ) );
                if ( found == subdivisions.end() )
                {
                    continue;
                }
                auto sequence = found->second;
                // Sequences may be stored in either direction; turning them to start at a keeps
                // the pieces oriented like the triangle. For example, (a, b, c) with sequence a,
                // m, b becomes (a, m, c) and (m, b, c).
                if ( sequence.front() != a )
                {
                    std::reverse( sequence.begin(), sequence.end() );
                }
                const auto c = triangle[( e + 2 ) % 3];
                kill( t );
                for ( index_t s = 0; s + 1 < sequence.size(); ++s )
                {
                    create( { sequence[s], sequence[s + 1], c } );
                }
                // The triangle is dead now, so its remaining edges are not looked at here.
                break;
            }
        }
    }

    // The cell size is the mean length of each live triangle's first edge. For example, first
    // edges of 1, 2 and 3 give cells of 2. It falls back to 1 when there are no live triangles or
    // all lengths are zero.
    void SurfacePatch::build_grid()
    {
        double total { 0 };
        index_t count { 0 };
        for ( index_t t = 0; t < triangles_.size(); ++t )
        {
            if ( !alive_[t] )
            {
                continue;
            }
            const auto& triangle = triangles_[t];
            total += norm( points_[triangle[1]] - points_[triangle[0]] );
            ++count;
        }
        cell_size_ = count > 0 && total > 0 ? total / count : 1.;
        for ( index_t t = 0; t < triangles_.size(); ++t )
        {
            if ( alive_[t] )
            {
                add_to_grid( t );
            }
        }
    }

    // Registers the triangle in every cell its bounding box overlaps. floor keeps negative
    // coordinates right: -0.5 with cells of 1 falls in cell -1, not 0. Killed triangles are never
    // removed from cells.
    void SurfacePatch::add_to_grid( index_t triangle )
    {
        std::array< std::int64_t, 3 > low {};
        std::array< std::int64_t, 3 > high {};
        for ( local_index_t axis = 0; axis < 3; ++axis )
        {
            double min { std::numeric_limits< double >::max() };
            double max { std::numeric_limits< double >::lowest() };
            for ( const auto v : triangles_[triangle] )
            {
                min = std::min( min, points_[v][axis] );
                max = std::max( max, points_[v][axis] );
            }
            low[axis] = static_cast< std::int64_t >(
                std::floor( min / cell_size_ ) );
            high[axis] = static_cast< std::int64_t >(
                std::floor( max / cell_size_ ) );
        }
        for ( auto i = low[0]; i <= high[0]; ++i )
        {
            for ( auto j = low[1]; j <= high[1]; ++j )
            {
                for ( auto k = low[2]; k <= high[2]; ++k )
                {
                    grid_[cell_key( i, j, k )].push_back( triangle );
                }
            }
        }
    }

    // Searches growing cubes of cells around the point's cell: 3×3×3 cells, then 5×5×5, up to
    // 9×9×9. It returns the closest live triangle in the first cube that holds any, breaking ties
    // by lower id. nullopt means nothing lies within four cells.
    std::optional< index_t > SurfacePatch::nearest_triangle(
        const Coordinates& point ) const
    {
        std::array< std::int64_t, 3 > cell {};
        for ( local_index_t axis = 0; axis < 3; ++axis )
        {
            cell[axis] = static_cast< std::int64_t >(
                std::floor( point[axis] / cell_size_ ) );
        }
        for ( std::int64_t ring = 1; ring <= 4; ++ring )
        {
            double best { std::numeric_limits< double >::max() };
            index_t best_triangle { NO_ID };
            for ( auto i = cell[0] - ring; i <= cell[0] + ring; ++i )
            {
                for ( auto j = cell[1] - ring; j <= cell[1] + ring; ++j )
                {
                    for ( auto k = cell[2] - ring; k <= cell[2] + ring; ++k )
                    {
                        const auto found = grid_.find( cell_key( i, j, k ) );
                        if ( found == grid_.end() )
                        {
                            continue;
                        }
                        for ( const auto t : found->second )
                        {
                            if ( !alive_[t] )
                            {
                                continue;
                            }
                            const auto& triangle = triangles_[t];
                            const auto distance
                                = closest_on_triangle( point,
                                    points_[triangle[0]], points_[triangle[1]],
                                    points_[triangle[2]] )
                                      .distance;
                            if ( distance < best
                                 || ( distance == best && t < best_triangle ) )
                            {
                                best = distance;
                                best_triangle = t;
                            }
                        }
                    }
                }
            }
            if ( best_triangle != NO_ID )
            {
                return best_triangle;
            }
        }
        return std::nullopt;
    }

    // Triangles holding both vertices would shrink to an edge, so they are killed. The others get
    // `target` in place of `vertex` and are added to target's list; their entry in vertex's list
    // goes stale and is filtered by around.
    void SurfacePatch::collapse( index_t vertex, index_t target )
    {
        for ( const auto t : around( vertex ) )
        {
            auto& triangle = triangles_[t];
            if ( std::find( triangle.begin(), triangle.end(), target )
                 != triangle.end() )
            {
                kill( t );
                continue;
            }
            std::replace( triangle.begin(), triangle.end(), vertex, target );
            around_[target].push_back( t );
        }
        // Where the two vertices' neighbourhoods overlapped, the merge folds
        // a triangle onto another one with the opposite orientation: the
        // pair encloses nothing and goes.
        const auto triangles = around( target );
        // Pairwise over target's live triangles; a pair with equal vertex sets is killed together.
        for ( index_t i = 0; i < triangles.size(); ++i )
        {
            for ( index_t j = i + 1; j < triangles.size(); ++j )
            {
                const auto first = triangles[i];
                const auto second = triangles[j];
                if ( alive_[first] && alive_[second]
                     && sorted_triangle( triangles_[first] )
                            == sorted_triangle( triangles_[second] ) )
                {
                    kill( first );
                    kill( second );
                }
            }
        }
    }

    // points_ is never changed, so the hexahedral vertex keeps its position and only the
    // connectivity is adapted. When no triangle lies within four cells, the vertex is left out
    // silently.
    void SurfacePatch::insert_vertex( index_t vertex )
    {
        if ( cell_size_ == 0 )
        {
            build_grid();
        }
        const auto& point = points_[vertex];
        const auto nearest = nearest_triangle( point );
        if ( !nearest )
        {
            return;
        }
        // Copied because the create calls below may reallocate triangles_.
        const auto triangle = triangles_[*nearest];
        const auto closest = closest_on_triangle( point, points_[triangle[0]],
            points_[triangle[1]], points_[triangle[2]] );
        // The merge distance scales with the triangle's shortest edge. With a shortest edge of 2,
        // a movable corner within 0.5 of the point is merged.
        double shortest { std::numeric_limits< double >::max() };
        for ( local_index_t e = 0; e < 3; ++e )
        {
            shortest = std::min( shortest,
                norm( points_[triangle[( e + 1 ) % 3]]
                    - points_[triangle[e]] ) );
        }
        // An input vertex nearly there gives way to the hexahedral one.
        for ( local_index_t v = 0; v < 3; ++v )
        {
            // Corners are tried in order and only the first one that qualifies is merged; the
            // vertex then takes over all of that corner's triangles.
            const auto old = triangle[v];
            if ( !movable( old )
                 || norm( point - points_[old] ) > 0.25 * shortest )
            {
                continue;
            }
            collapse( old, vertex );
            return;
        }
        const auto& weights = closest.barycentric;
        // The smallest weight belongs to the corner opposite the edge the point is nearest. Below
        // 0.1, splitting the triangle into three would leave a sliver along that edge.
        const auto smallest = static_cast< local_index_t >(
            std::min_element( weights.begin(), weights.end() )
            - weights.begin() );
        if ( weights[smallest] < 0.1 )
        {
            // The triangle runs z → x → y, so x and y are the ends of the edge opposite z.
            const auto x = triangle[( smallest + 1 ) % 3];
            const auto y = triangle[( smallest + 2 ) % 3];
            const auto other = triangle_with_edge( x, y, *nearest );
            // The edge and its neighbour are split into four triangles, all oriented like the
            // originals. This is skipped when the edge is a recovered side or has no neighbour,
            // and then the triangle is split into three.
            if ( other && !constrained_.contains( edge_key( x, y ) ) )
            {
                const auto z = triangle[smallest];
                const auto w = third_vertex( *other, x, y );
                kill( *nearest );
                kill( *other );
                create( { x, vertex, z } );
                create( { vertex, y, z } );
                create( { y, vertex, w } );
                create( { vertex, x, w } );
                return;
            }
        }
        // Fan of three triangles around the vertex, each keeping the orientation of the original.
        kill( *nearest );
        create( { triangle[0], triangle[1], vertex } );
        create( { triangle[1], triangle[2], vertex } );
        create( { triangle[2], triangle[0], vertex } );
    }

    // The two triangles must share edge (c, d); x and y are their opposite corners. The shared
    // diagonal is replaced by x–y, and the outer loop c → y → d → x keeps its orientation. It
    // always returns true.
    bool SurfacePatch::flip( index_t first, index_t second, index_t c, index_t d )
    {
        // Name the edge so that the first triangle runs from c to d.
        const auto& t = triangles_[first];
        bool forward { false };
        for ( local_index_t v = 0; v < 3; ++v )
        {
            forward |= t[v] == c && t[( v + 1 ) % 3] == d;
        }
        if ( !forward )
        {
            std::swap( c, d );
        }
        const auto x = third_vertex( first, c, d );
        const auto y = third_vertex( second, c, d );
        kill( first );
        kill( second );
        create( { c, y, x } );
        create( { d, x, y } );
        return true;
    }

    bool SurfacePatch::recover_edge(
        index_t a, index_t b, const Coordinates& normal )
    {
        // All orientation tests below use 2D projections onto the plane perpendicular to `normal`.
        const Plane plane { normal };
        const auto at = [&]( index_t v ) { return plane.project( points_[v] ); };
        const auto pa = at( a );
        const auto pb = at( b );
        // An input vertex on the segment cannot be flipped away: it joins
        // the nearer end.
        const auto on_segment = [&]( index_t v )
        {
            // t is the parameter of v's foot on segment ab. The test accepts feet strictly inside
            // the segment within 5% of |ab| of it; with |ab| = 10, that means within 0.5.
            const auto ab = points_[b] - points_[a];
            const auto t = dot( points_[v] - points_[a], ab ) / dot( ab, ab );
            return t > 0 && t < 1
                && norm( points_[v] - ( points_[a] + t * ab ) )
                < 0.05 * norm( ab );
        };
        const auto nearer_end = [&]( index_t v )
        {
            return norm( points_[v] - points_[a] )
                    < norm( points_[v] - points_[b] )
                ? a
                : b;
        };
        // Each attempt either finds the edge, collapses one vertex, or flips one edge. After 256
        // attempts the outcome is whatever the final check finds.
        for ( index_t attempt = 0; attempt < 256; ++attempt )
        {
            if ( triangle_with_edge( a, b ) )
            {
                return true;
            }
            bool collapsed { false };
            // At most one vertex is collapsed per attempt; the scan over around(a) is then
            // restarted, since the collapse changed the triangles.
            for ( const auto t : around( a ) )
            {
                for ( const auto v : triangles_[t] )
                {
                    if ( !collapsed && v != a && v != b && movable( v )
                         && on_segment( v ) )
                    {
                        collapse( v, nearer_end( v ) );
                        collapsed = true;
                    }
                }
            }
            if ( collapsed )
            {
                continue;
            }
            // The triangle around a that the segment leaves through.
            index_t current { NO_ID };
            index_t c { NO_ID };
            index_t d { NO_ID };
            // The segment leaves triangle (a, x, y) through edge xy when x and y lie on opposite
            // sides of line ab and a and b lie on opposite sides of line xy.
            for ( const auto t : around( a ) )
            {
                const auto x = third_vertex( t, a, NO_ID );
                index_t y { NO_ID };
                for ( const auto v : triangles_[t] )
                {
                    if ( v != a && v != x )
                    {
                        y = v;
                    }
                }
                const auto ox = orient( pa, pb, at( x ) );
                const auto oy = orient( pa, pb, at( y ) );
                if ( ox * oy < 0
                     && orient( at( x ), at( y ), pa )
                             * orient( at( x ), at( y ), pb )
                         < 0 )
                {
                    current = t;
                    // c is kept on the left of a → b and d on the right, so the walk can tell
                    // which end to move on.
                    c = ox > 0 ? x : y;
                    d = ox > 0 ? y : x;
                    break;
                }
            }
            // No triangle around a is crossed by the segment in this projection, so the edge
            // cannot be recovered.
            if ( current == NO_ID )
            {
                return false;
            }
            // Walk along the crossed edges; flip the first one that forms a
            // convex quadrangle with its two triangles, then walk again.
            bool changed { false };
            for ( index_t step = 0; step < 256 && !changed; ++step )
            {
                // A recovered side of another quadrangle lies across the segment and may not be
                // flipped.
                if ( constrained_.contains( edge_key( c, d ) ) )
                {
                    return false;
                }
                const auto next = triangle_with_edge( c, d, current );
                // The crossed edge has no triangle beyond it, so the walk has reached the surface
                // border.
                if ( !next )
                {
                    return false;
                }
                const auto x = third_vertex( current, c, d );
                const auto e = third_vertex( *next, c, d );
                const auto px = at( x );
                const auto pe = at( e );
                // Where the surface bends, the quadrangle can look convex
                // while x and e are joined elsewhere already: that flip
                // would lay a second triangle on an existing one.
                if ( orient( px, pe, at( c ) ) * orient( px, pe, at( d ) ) < 0
                     && orient( at( c ), at( d ), px )
                             * orient( at( c ), at( d ), pe )
                         < 0
                     && !triangle_with_edge( x, e ) )
                {
                    flip( current, *next, c, d );
                    changed = true;
                    break;
                }
                // The walk reached b without any flippable edge, so the segment cannot be
                // recovered here.
                if ( e == b )
                {
                    return false;
                }
                const auto oe = orient( pa, pb, pe );
                // A vertex on the line or near the segment blocks the edge for good unless it is
                // collapsed into an end.
                if ( oe == 0 || on_segment( e ) )
                {
                    if ( !movable( e ) )
                    {
                        return false;
                    }
                    collapse( e, nearer_end( e ) );
                    changed = true;
                    break;
                }
                // e replaces the end that lies on its side of ab, so the next crossed edge is (c,
                // d) again, one triangle further.
                if ( oe > 0 )
                {
                    c = e;
                }
                else
                {
                    d = e;
                }
                current = *next;
            }
            // The walk ran out of steps without changing anything.
            if ( !changed )
            {
                return false;
            }
        }
        return triangle_with_edge( a, b ).has_value();
    }

    std::vector< index_t > SurfacePatch::carve_quadrangles(
        const std::vector< std::array< index_t, 4 > >& quadrangles )
    {
        std::vector< index_t > failures;
        std::vector< Coordinates > normals;
        for ( index_t q = 0; q < quadrangles.size(); ++q )
        {
            const auto& quad = quadrangles[q];
            // The cross product of the diagonals is normal to the quadrangle, and its length is
            // twice the area for a planar one. A zero normal fails all four sides.
            const auto normal = cross( points_[quad[2]] - points_[quad[0]],
                points_[quad[3]] - points_[quad[1]] );
            normals.push_back( normal );
            for ( local_index_t e = 0; e < 4; ++e )
            {
                const auto a = quad[e];
                const auto b = quad[( e + 1 ) % 4];
                if ( norm( normal ) > 0 && recover_edge( a, b, normal ) )
                {
                    // The recovered side is recorded so later recoveries and edge splits leave it
                    // alone.
                    constrained_.insert( edge_key( a, b ) );
                }
                else
                {
                    // q only grows, so comparing with the last entry is enough to list each
                    // quadrangle once.
                    if ( failures.empty() || failures.back() != q )
                    {
                        failures.push_back( q );
                    }
                    Logger::debug( "[fill_hexahedral_cavities] The side (",
                        points_[a][0], " ", points_[a][1], " ", points_[a][2],
                        ") - (", points_[b][0], " ", points_[b][1], " ",
                        points_[b][2],
                        ") of a hexahedron face is no edge of the surface" );
                }
            }
        }
        // If any side failed, no triangle is removed for any quadrangle, and the surface keeps
        // every recovered edge.
        if ( !failures.empty() )
        {
            return failures;
        }
        // Once the sides are edges, each triangle lies wholly inside a
        // quadrangle or outside all: its centre tells which.
        if ( cell_size_ == 0 )
        {
            build_grid();
        }
        std::vector< bool > oriented( quadrangles.size(), false );
        // The copy is what gets reoriented below; the argument is left as given.
        quadrangles_ = quadrangles;
        for ( index_t q = 0; q < quadrangles.size(); ++q )
        {
            const auto& quad = quadrangles[q];
            const auto unit = ( 1. / norm( normals[q] ) ) * normals[q];
            double side { 0 };
            Coordinates low { points_[quad[0]] };
            Coordinates high { points_[quad[0]] };
            for ( local_index_t e = 0; e < 4; ++e )
            {
                // side ends up as the longest side. It scales both the box margin and the distance
                // from the plane within which a triangle counts as under the quadrangle.
                side = std::max( side,
                    norm( points_[quad[( e + 1 ) % 4]] - points_[quad[e]] ) );
                for ( local_index_t axis = 0; axis < 3; ++axis )
                {
                    low[axis] = std::min( low[axis], points_[quad[e]][axis] );
                    high[axis] = std::max( high[axis], points_[quad[e]][axis] );
                }
            }
            std::vector< index_t > candidates;
            const auto cell = [this]( double value )
            {
                return static_cast< std::int64_t >(
                    std::floor( value / cell_size_ ) );
            };
            // The surface under a quadrangle bulges out of the box of its
            // corners, up to the distance the test below accepts.
            for ( local_index_t axis = 0; axis < 3; ++axis )
            {
                low[axis] -= 0.25 * side;
                high[axis] += 0.25 * side;
            }
            for ( auto i = cell( low[0] ); i <= cell( high[0] ); ++i )
            {
                for ( auto j = cell( low[1] ); j <= cell( high[1] ); ++j )
                {
                    for ( auto k = cell( low[2] ); k <= cell( high[2] ); ++k )
                    {
                        const auto found = grid_.find( cell_key( i, j, k ) );
                        if ( found != grid_.end() )
                        {
                            candidates.insert( candidates.end(),
                                found->second.begin(), found->second.end() );
                        }
                    }
                }
            }
            std::sort( candidates.begin(), candidates.end() );
            candidates.erase( std::unique( candidates.begin(), candidates.end() ),
                candidates.end() );
            for ( const auto t : candidates )
            {
                if ( !alive_[t] )
                {
                    continue;
                }
                const auto& triangle = triangles_[t];
                const auto centre = ( 1. / 3 )
                    * ( points_[triangle[0]]
                        + ( points_[triangle[1]] + points_[triangle[2]] ) );
                // A triangle is under the quadrangle when its centre lies within 0.25 × side of
                // the plane through quad[0] and projects into triangle (0, 1, 2) or triangle (0,
                // 2, 3) along the normal.
                if ( std::abs( dot( centre - points_[quad[0]], unit ) )
                        > 0.25 * side
                    || !( inside_triangle( centre, quad[0], quad[1], quad[2],
                              unit )
                        || inside_triangle(
                            centre, quad[0], quad[2], quad[3], unit ) ) )
                {
                    continue;
                }
                // The first triangle found sets the quadrangle's orientation. If its normal
                // opposes the quadrangle's, the stored quadrangle is reversed, so it runs the same
                // way as the surface triangles.
                if ( !oriented[q] )
                {
                    oriented[q] = true;
                    const auto triangle_normal
                        = cross( points_[triangle[1]] - points_[triangle[0]],
                            points_[triangle[2]] - points_[triangle[0]] );
                    if ( dot( triangle_normal, unit ) < 0 )
                    {
                        std::reverse( quadrangles_[q].begin(),
                            quadrangles_[q].end() );
                    }
                }
                kill( t );
            }
            // A quadrangle over no live triangle is reported; the triangles killed for earlier
            // quadrangles stay killed.
            if ( !oriented[q] )
            {
                failures.push_back( q );
            }
        }
        return failures;
    }

    // The test expects a, b and c counter-clockwise around `normal`. The negative tolerance,
    // scaled by the edge and point distances, lets points on or a hair past an edge count as
    // inside.
    bool SurfacePatch::inside_triangle( const Coordinates& point, index_t a,
        index_t b, index_t c, const Coordinates& normal ) const
    {
        const auto& pa = points_[a];
        const auto& pb = points_[b];
        const auto& pc = points_[c];
        constexpr double TOLERANCE = -1e-9;
        return dot( cross( pb - pa, point - pa ), normal ) >= TOLERANCE
            * norm( pb - pa ) * norm( point - pa )
            && dot( cross( pc - pb, point - pb ), normal )
            >= TOLERANCE * norm( pc - pb ) * norm( point - pb )
            && dot( cross( pa - pc, point - pc ), normal )
            >= TOLERANCE * norm( pa - pc ) * norm( point - pc );
    }

    // Returns the live triangles in id order.
    std::vector< std::array< index_t, 3 > > SurfacePatch::triangles() const
    {
        std::vector< std::array< index_t, 3 > > result;
        for ( index_t t = 0; t < triangles_.size(); ++t )
        {
            if ( alive_[t] )
            {
                result.push_back( triangles_[t] );
            }
        }
        return result;
    }
} // namespace quarn::detail
