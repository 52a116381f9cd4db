/*
 * Finds which triangles of a soup are flat or touch or overlap another, using exact orientation
 * tests. cutting_triangles sizes one TriangleCutTest to the bounding box of all corners and marks
 * the flat triangles. It then has TriangleBins hand the test each pair of triangles whose
 * grid-cell ranges overlap. TriangleCutTest::cut counts the shared corners and turns both
 * triangles so those come first. By that count it then checks for coincidence, for folding on a
 * shared edge, or for segments meeting the other triangle. Every plane-geometry question reduces
 * to orientation signs, with Plane's off-plane point serving for tests within a plane.
 */
#include "triangle_cuts.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include <absl/container/flat_hash_map.h>

#ifdef QUARN_WITH_TETGEN
#    include <tetgen.h>
#endif

namespace quarn::detail
{
    namespace
    {
        using Triangle = std::array< index_t, 3 >;

        // Sign of the orientation determinant of d against the plane through a, b and c, as 1, 0
        // or -1. With TetGen the sign is exact. The fallback evaluates the same determinant, (a -
        // d) · ((b - d) × (c - d)), in plain floating point.
        int orientation( const Coordinates& a, const Coordinates& b,
            const Coordinates& c, const Coordinates& d )
        {
#ifdef QUARN_WITH_TETGEN
            // TetGen's predicate takes mutable pointers but reads only.
            const auto value = orient3d( const_cast< double* >( a.data() ),
                const_cast< double* >( b.data() ),
                const_cast< double* >( c.data() ),
                const_cast< double* >( d.data() ) );
#else
            // Only the filling uses these tests, and it needs TetGen.
            const auto value = dot( a - d, cross( b - d, c - d ) );
#endif
            return ( value > 0 ) - ( value < 0 );
        }

        // True when no two of the signs are strictly opposite: (1, 0, 1) and (0, 0, 0) pass, while
        // (1, -1, 0) fails.
        bool same_sign_or_zero( int a, int b, int c )
        {
            return ( a >= 0 && b >= 0 && c >= 0 )
                || ( a <= 0 && b <= 0 && c <= 0 );
        }

        // A triangle's corners, and a point well off its plane: turning
        // around that point gives exact orientations within the plane.
        struct Plane
        {
            // Needs a triangle with nonzero area, since the normal's norm divides. The point lies
            // along the normal from a, as far as the longest side: for a = (0,0,0), b = (1,0,0), c
            // = (0,1,0) the normal is (0,0,1) and the longest side is √2, so off = (0,0,√2).
            Plane( const Coordinates& a_in, const Coordinates& b_in,
                const Coordinates& c_in )
                : a( a_in ), b( b_in ), c( c_in )
            {
                const auto normal = cross( b - a, c - a );
                const auto side = std::max(
                    { norm( b - a ), norm( c - b ), norm( a - c ) } );
                off = a + ( side / norm( normal ) ) * normal;
            }

            // For three points of the plane, the sign seen from off is that of r against the line
            // pq within the plane. Its convention is fixed by the side off lies on, so it is
            // shared by every call on this plane.
            int in_plane( const Coordinates& p, const Coordinates& q,
                const Coordinates& r ) const
            {
                return orientation( p, q, r, off );
            }

            // References into the caller's coordinates, so a Plane must not outlive them.
            const Coordinates& a;
            const Coordinates& b;
            const Coordinates& c;
            Coordinates off;
        };

        // Box test on each axis. Callers use it only for an x already found collinear with p and
        // q, where being in the box means lying on the closed segment. For p = (0,0,0) and q =
        // (2,0,0), x = (1,0,0) passes and (3,0,0) fails.
        bool between( const Coordinates& p, const Coordinates& q,
            const Coordinates& x )
        {
            for ( local_index_t axis = 0; axis < 3; ++axis )
            {
                if ( x[axis] < std::min( p[axis], q[axis] )
                     || x[axis] > std::max( p[axis], q[axis] ) )
                {
                    return false;
                }
            }
            return true;
        }

        // Closed segments (p, q) and (u, v) of one plane.
        bool segments_meet( const Plane& plane, const Coordinates& p,
            const Coordinates& q, const Coordinates& u, const Coordinates& v )
        {
            // Sides of u and v against line pq, then of p and q against line uv.
            const auto pu = plane.in_plane( p, q, u );
            const auto pv = plane.in_plane( p, q, v );
            const auto up = plane.in_plane( u, v, p );
            const auto uq = plane.in_plane( u, v, q );
            // Proper crossing: each segment's ends lie strictly on opposite sides of the other's
            // line.
            if ( pu * pv < 0 && up * uq < 0 )
            {
                return true;
            }
            // Otherwise they meet only where an end lies on the other segment. Collinear
            // overlapping segments are caught here too, since at least one of the four ends lies
            // within the other segment.
            return ( pu == 0 && between( p, q, u ) )
                || ( pv == 0 && between( p, q, v ) )
                || ( up == 0 && between( u, v, p ) )
                || ( uq == 0 && between( u, v, q ) );
        }

        // Closed-triangle containment for a point of the plane: on the same side of, or on, all
        // three edge lines. Comparing the signs only with each other makes it hold for either
        // winding of the triangle.
        bool inside( const Plane& plane, const Coordinates& p )
        {
            return same_sign_or_zero( plane.in_plane( plane.a, plane.b, p ),
                plane.in_plane( plane.b, plane.c, p ),
                plane.in_plane( plane.c, plane.a, p ) );
        }

        // Whether the closed segment (p, q) meets the closed triangle.
        bool segment_meets( const Plane& plane, const Coordinates& p,
            const Coordinates& q )
        {
            const auto& [a, b, c, off] = plane;
            // Sides of the segment's ends against the triangle's plane. When the ends are not both
            // on one side and not both in the plane, the segment reaches the plane, and the final
            // test asks whether the line pq passes through the closed triangle: the signs of its
            // three edges against that line must be all equal or zero.
            const auto side_p = orientation( a, b, c, p );
            const auto side_q = orientation( a, b, c, q );
            // Both ends strictly on one side, so the segment never reaches the plane.
            if ( side_p * side_q > 0 )
            {
                return false;
            }
            // Both ends in the plane: the segment meets the triangle when an end lies inside it or
            // the segment meets one of its edges.
            if ( side_p == 0 && side_q == 0 )
            {
                return inside( plane, p ) || inside( plane, q )
                    || segments_meet( plane, p, q, a, b )
                    || segments_meet( plane, p, q, b, c )
                    || segments_meet( plane, p, q, c, a );
            }
            // One point of the segment is on the plane: whether the line
            // through it passes through the triangle.
            return same_sign_or_zero( orientation( p, q, a, b ),
                orientation( p, q, b, c ), orientation( p, q, c, a ) );
        }

        // `triangle` turned (keeping its orientation) so that the corners it
        // shares with `other` come first.
        Triangle shared_first( const Triangle& triangle, const Triangle& other )
        {
            // Whether corner v is one of other's corners.
            const auto shared = [&]( index_t v )
            { return std::find( other.begin(), other.end(), v ) != other.end(); };
            // Tries the three cyclic turns, which keep the orientation, and takes the first whose
            // shared corners lead. With none shared, the first turn, the unchanged triangle, is
            // taken. For (5, 7, 9) sharing 5 and 9: (5, 7, 9) fails because 7 is second, (7, 9, 5)
            // fails, and (9, 5, 7) is returned.
            for ( local_index_t start = 0; start < 3; ++start )
            {
                const Triangle turned { triangle[start],
                    triangle[( start + 1 ) % 3], triangle[( start + 2 ) % 3] };
                const auto nb = shared( turned[0] ) + shared( turned[1] )
                    + shared( turned[2] );
                // The first corner must be shared unless none is, and the second must be too when
                // two or more are.
                if ( ( nb == 0 || shared( turned[0] ) )
                     && ( nb < 2 || shared( turned[1] ) ) )
                {
                    return turned;
                }
            }
            return triangle;
        }

        // Triangles binned by the cells of a regular grid their bounding
        // boxes cover; each pair is tested in the first cell both cover.
        class TriangleBins
        {
        public:
            // Needs a nonempty triangle list, because the mean edge length divides by its size.
            TriangleBins( const std::vector< Coordinates >& points,
                const std::vector< Triangle >& triangles )
                : points_( points ), triangles_( triangles )
            {
                double sides { 0 };
                for ( const auto& triangle : triangles )
                {
                    for ( local_index_t e = 0; e < 3; ++e )
                    {
                        sides += norm( points[triangle[( e + 1 ) % 3]]
                                       - points[triangle[e]] );
                    }
                }
                // The cell side is the mean edge length, floored at the smallest positive double
                // so cell() never divides by zero when all corners coincide. Two triangles whose
                // six edges total 6 give cells of side 1.
                cell_size_ = std::max( sides / ( 3. * triangles.size() ),
                    std::numeric_limits< double >::min() );
                ranges_.reserve( triangles.size() );
                for ( index_t t = 0; t < triangles.size(); ++t )
                {
                    const auto range = cell_range( t );
                    // Ranges are kept by triangle index so that for_each_pair can find the overlap
                    // of any two.
                    ranges_.push_back( range );
                    // Registers the triangle in every cell of its inclusive range, so any two
                    // triangles whose cell ranges overlap share at least one list. Since t rises,
                    // each list stays in increasing index order.
                    for ( auto i = range[0][0]; i <= range[1][0]; ++i )
                    {
                        for ( auto j = range[0][1]; j <= range[1][1]; ++j )
                        {
                            for ( auto k = range[0][2]; k <= range[1][2]; ++k )
                            {
                                cells_[cell_key( i, j, k )].push_back( t );
                            }
                        }
                    }
                }
            }

            template < typename Visit >
            void for_each_pair( Visit&& visit ) const
            {
                // A pair listed together is passed on only from the cell whose key equals that of
                // the lowest corner of the overlap of their ranges. Because the lists are ordered,
                // visit gets the smaller index first.
                for ( const auto& [cell, members] : cells_ )
                {
                    for ( index_t i = 0; i < members.size(); ++i )
                    {
                        for ( index_t j = i + 1; j < members.size(); ++j )
                        {
                            if ( first_common_cell( members[i], members[j] )
                                 == cell )
                            {
                                visit( members[i], members[j] );
                            }
                        }
                    }
                }
            }

        private:
            using CellRange = std::array< std::array< std::int64_t, 3 >, 2 >;

            // Inclusive cell indices of the triangle's bounding box on each axis: with cells of
            // side 1, a triangle spanning x from 0.2 to 2.7 covers x cells 0 to 2.
            CellRange cell_range( index_t t ) const
            {
                CellRange range;
                for ( local_index_t axis = 0; axis < 3; ++axis )
                {
                    double low { points_[triangles_[t][0]][axis] };
                    double high { low };
                    for ( const auto v : triangles_[t] )
                    {
                        low = std::min( low, points_[v][axis] );
                        high = std::max( high, points_[v][axis] );
                    }
                    range[0][axis] = cell( low );
                    range[1][axis] = cell( high );
                }
                return range;
            }

            // The cell where the pair is tested; none when their cells do
            // not overlap.
            std::uint64_t first_common_cell( index_t s, index_t t ) const
            {
                // Lowest corner of the overlap of the two ranges: on each axis, the larger of the
                // lower bounds, which must not pass the smaller of the upper bounds.
                std::array< std::int64_t, 3 > first {};
                for ( local_index_t axis = 0; axis < 3; ++axis )
                {
                    first[axis]
                        = std::max( ranges_[s][0][axis], ranges_[t][0][axis] );
                    if ( first[axis]
                         > std::min( ranges_[s][1][axis], ranges_[t][1][axis] ) )
                    {
                        return NONE;
                    }
                }
                return cell_key( first[0], first[1], first[2] );
            }

            // Floors, so negative coordinates get negative indices: -0.5 with side 1 falls in cell
            // -1, not 0.
            std::int64_t cell( double value ) const
            {
                return static_cast< std::int64_t >(
                    std::floor( value / cell_size_ ) );
            }


            static constexpr std::uint64_t NONE { ~std::uint64_t { 0 } };

            // References to the caller's vectors, which must outlive the bins.
            const std::vector< Coordinates >& points_;
            const std::vector< Triangle >& triangles_;
            double cell_size_ { 1 };
            std::vector< CellRange > ranges_;
            absl::flat_hash_map< std::uint64_t, std::vector< index_t > > cells_;
        };
    } // namespace

    TriangleCutTest::TriangleCutTest(
        const std::vector< Coordinates >& points, double extent )
        : points_( points )
    {
#ifdef QUARN_WITH_TETGEN
        // The predicate's error bounds grow with the extents: the same on
        // every axis keeps them safe, and positive for flat inputs.
        extent = std::max( extent, std::numeric_limits< double >::min() );
        // Sets the predicate's global error bounds, so a later TriangleCutTest replaces them with
        // bounds for its own extent. Without TetGen the constructor only keeps the reference to
        // points.
        exactinit( 0, 0, 0, extent, extent, extent );
#endif
    }

    bool TriangleCutTest::cut( const Triangle& s, const Triangle& t ) const
    {
        // Counts the corners of s found in t, from 0 to 3 for triangles with distinct corners.
        index_t nb_shared { 0 };
        for ( const auto v : s )
        {
            nb_shared
                += static_cast< index_t >( std::count( t.begin(), t.end(), v ) );
        }
        // Same three corners: the triangles coincide, which counts as a cut.
        if ( nb_shared == 3 )
        {
            return true;
        }
        // Both are turned so their shared corners lead. With one shared, s_order[0] and t_order[0]
        // are the same corner. With two, the first two of each are the shared edge, and the third
        // is each triangle's own corner.
        const auto s_order = shared_first( s, t );
        const auto t_order = shared_first( t, s );
        const Plane s_plane { points_[s_order[0]], points_[s_order[1]],
            points_[s_order[2]] };
        if ( nb_shared == 2 )
        {
            // Two triangles on an edge meet elsewhere only when they lie in
            // one plane on the same side of it.
            const auto& d = points_[t_order[2]];
            // With a = (0,0,0), b = (1,0,0), c = (0,1,0): d = (1,1,0) is in the plane on c's side
            // of ab, a fold, so true. d = (0,-1,0) is on the other side, so false, and d off the
            // plane gives false as well.
            return orientation( s_plane.a, s_plane.b, s_plane.c, d ) == 0
                && s_plane.in_plane( s_plane.a, s_plane.b, s_plane.c )
                       == s_plane.in_plane( s_plane.a, s_plane.b, d );
        }
        const Plane t_plane { points_[t_order[0]], points_[t_order[1]],
            points_[t_order[2]] };
        // The shared corner is a on both planes, so each triangle's b and c form the edge opposite
        // it.
        if ( nb_shared == 1 )
        {
            // Beyond the shared corner, what they have in common ends on
            // the far side of one of them.
            return segment_meets( s_plane, t_plane.b, t_plane.c )
                || segment_meets( t_plane, s_plane.b, s_plane.c );
        }
        // No shared corner: closed triangles meet exactly when an edge of one meets the other, so
        // six segment tests decide. The unturned corner order is used, since order does not matter
        // here.
        for ( local_index_t e = 0; e < 3; ++e )
        {
            if ( segment_meets(
                     s_plane, points_[t[e]], points_[t[( e + 1 ) % 3]] )
                 || segment_meets(
                     t_plane, points_[s[e]], points_[s[( e + 1 ) % 3]] ) )
            {
                return true;
            }
        }
        return false;
    }

    std::vector< index_t > cutting_triangles(
        const std::vector< Coordinates >& points,
        const std::vector< Triangle >& triangles )
    {
        std::vector< index_t > result;
        // An empty list returns empty, before the bounding box reads triangles[0].
        if ( triangles.empty() )
        {
            return result;
        }
        std::array< double, 3 > low { points[triangles[0][0]] };
        std::array< double, 3 > high { low };
        for ( const auto& triangle : triangles )
        {
            for ( const auto v : triangle )
            {
                for ( local_index_t axis = 0; axis < 3; ++axis )
                {
                    low[axis] = std::min( low[axis], points[v][axis] );
                    high[axis] = std::max( high[axis], points[v][axis] );
                }
            }
        }
        // The extent is the longest side of the bounding box of all corners, so every point the
        // tests see lies within it of the others on each axis.
        const TriangleCutTest test { points,
            std::max(
                { high[0] - low[0], high[1] - low[1], high[2] - low[2] } ) };
        std::vector< bool > flat( triangles.size(), false );
        for ( index_t t = 0; t < triangles.size(); ++t )
        {
            const auto& triangle = triangles[t];
            const auto& a = points[triangle[0]];
            // A triangle is flat when the cross product of two of its edges is exactly zero in
            // floating point. Flat triangles are reported and kept out of the pair tests, whose
            // Plane would divide by that norm.
            if ( norm( cross( points[triangle[1]] - a, points[triangle[2]] - a ) )
                 == 0 )
            {
                flat[t] = true;
                result.push_back( t );
            }
        }
        // The bins are a temporary that lives through the whole visit.
        TriangleBins { points, triangles }.for_each_pair(
            [&]( index_t s, index_t t )
            {
                // Both triangles of a cutting pair are reported.
                if ( !flat[s] && !flat[t] && test.cut( triangles[s], triangles[t] ) )
                {
                    result.push_back( s );
                    result.push_back( t );
                }
            } );
        // A triangle cutting several others is pushed once per pair: with 0 cutting 1 and 2, the
        // pushes 0, 1, 0, 2 sort and compact to 0, 1, 2.
        std::sort( result.begin(), result.end() );
        result.erase( std::unique( result.begin(), result.end() ), result.end() );
        return result;
    }
} // namespace quarn::detail
