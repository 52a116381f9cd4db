#include "pyramid_placement.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>

namespace quarn::detail
{
    namespace
    {
        constexpr std::array< double, 5 > HEIGHTS { 0.4, 0.25, 0.15, 0.08,
            0.04 };

        // Triangles bucketed by the grid cells their boxes cover.
        class TriangleGrid
        {
        public:
            TriangleGrid( const std::vector< Coordinates >& points,
                double cell_size )
                : points_( points )
                , cell_size_( cell_size )
            {
            }

            void add( const std::array< index_t, 3 >& triangle )
            {
                const auto id = static_cast< index_t >( triangles_.size() );
                triangles_.push_back( triangle );
                std::array< std::int64_t, 3 > low {};
                std::array< std::int64_t, 3 > high {};
                Bounds bounds;
                for ( local_index_t axis = 0; axis < 3; ++axis )
                {
                    double min { std::numeric_limits< double >::max() };
                    double max { std::numeric_limits< double >::lowest() };
                    for ( const auto v : triangle )
                    {
                        min = std::min( min, points_[v][axis] );
                        max = std::max( max, points_[v][axis] );
                    }
                    low[axis] = cell( min );
                    high[axis] = cell( max );
                    bounds.low[axis] = min;
                    bounds.high[axis] = max;
                }
                bounds_.push_back( bounds );
                for ( auto i = low[0]; i <= high[0]; ++i )
                {
                    for ( auto j = low[1]; j <= high[1]; ++j )
                    {
                        for ( auto k = low[2]; k <= high[2]; ++k )
                        {
                            cells_[key( i, j, k )].push_back( id );
                        }
                    }
                }
            }

            // Triangles whose bounding boxes meet the box of the points
            // widened by `margin`, each once, in increasing order.
            std::vector< index_t > near( const std::vector< Coordinates >& box,
                double margin ) const
            {
                std::array< std::int64_t, 3 > low {};
                std::array< std::int64_t, 3 > high {};
                Bounds widened;
                for ( local_index_t axis = 0; axis < 3; ++axis )
                {
                    double min { std::numeric_limits< double >::max() };
                    double max { std::numeric_limits< double >::lowest() };
                    for ( const auto& p : box )
                    {
                        min = std::min( min, p[axis] );
                        max = std::max( max, p[axis] );
                    }
                    widened.low[axis] = min - margin;
                    widened.high[axis] = max + margin;
                    low[axis] = cell( widened.low[axis] );
                    high[axis] = cell( widened.high[axis] );
                }
                std::vector< index_t > result;
                for ( auto i = low[0]; i <= high[0]; ++i )
                {
                    for ( auto j = low[1]; j <= high[1]; ++j )
                    {
                        for ( auto k = low[2]; k <= high[2]; ++k )
                        {
                            const auto found = cells_.find( key( i, j, k ) );
                            if ( found == cells_.end() )
                            {
                                continue;
                            }
                            for ( const auto t : found->second )
                            {
                                if ( bounds_[t].meets( widened ) )
                                {
                                    result.push_back( t );
                                }
                            }
                        }
                    }
                }
                std::sort( result.begin(), result.end() );
                result.erase(
                    std::unique( result.begin(), result.end() ), result.end() );
                return result;
            }

            const std::array< index_t, 3 >& triangle( index_t t ) const
            {
                return triangles_[t];
            }

        private:
            std::int64_t cell( double value ) const
            {
                return static_cast< std::int64_t >(
                    std::floor( value / cell_size_ ) );
            }
            static std::uint64_t key(
                std::int64_t i, std::int64_t j, std::int64_t k )
            {
                constexpr std::int64_t OFFSET = 1 << 20;
                return ( static_cast< std::uint64_t >( i + OFFSET ) << 42 )
                    | ( static_cast< std::uint64_t >( j + OFFSET ) << 21 )
                    | static_cast< std::uint64_t >( k + OFFSET );
            }

            struct Bounds
            {
                bool meets( const Bounds& other ) const
                {
                    for ( local_index_t axis = 0; axis < 3; ++axis )
                    {
                        if ( low[axis] > other.high[axis]
                             || high[axis] < other.low[axis] )
                        {
                            return false;
                        }
                    }
                    return true;
                }

                Coordinates low;
                Coordinates high;
            };

            const std::vector< Coordinates >& points_;
            double cell_size_;
            std::vector< std::array< index_t, 3 > > triangles_;
            std::vector< Bounds > bounds_;
            absl::flat_hash_map< std::uint64_t, std::vector< index_t > > cells_;
        };

        // Whether segment (p, q) passes through triangle (a, b, c).
        bool segment_crosses_triangle( const Coordinates& p,
            const Coordinates& q, const Coordinates& a, const Coordinates& b,
            const Coordinates& c )
        {
            const auto direction = q - p;
            const auto e1 = b - a;
            const auto e2 = c - a;
            const auto h = cross( direction, e2 );
            const auto det = dot( e1, h );
            if ( std::abs( det ) < 1e-300 )
            {
                return false;
            }
            const auto inverse = 1. / det;
            const auto s = p - a;
            const auto u = inverse * dot( s, h );
            if ( u < 0 || u > 1 )
            {
                return false;
            }
            const auto qv = cross( s, e1 );
            const auto v = inverse * dot( direction, qv );
            if ( v < 0 || u + v > 1 )
            {
                return false;
            }
            const auto t = inverse * dot( e2, qv );
            return t > 0 && t < 1;
        }

        // Whether a side of `triangle` that does not end at `a` or `b`
        // passes through the pyramid side (a, b, apex).
        bool edge_crosses_side( const std::vector< Coordinates >& points,
            const std::array< index_t, 3 >& triangle, index_t a, index_t b,
            const Coordinates& apex )
        {
            for ( local_index_t e = 0; e < 3; ++e )
            {
                const auto p = triangle[e];
                const auto q = triangle[( e + 1 ) % 3];
                if ( p == a || p == b || q == a || q == b )
                {
                    continue;
                }
                if ( segment_crosses_triangle(
                         points[p], points[q], points[a], points[b], apex ) )
                {
                    return true;
                }
            }
            return false;
        }

        // Whether every base corner of the pyramid on `quad` with this apex
        // has a clearly positive Jacobian.
        bool upright( const std::vector< Coordinates >& points,
            const std::array< index_t, 4 >& quad, const Coordinates& apex )
        {
            constexpr double MIN_CORNER { 0.02 };
            for ( local_index_t c = 0; c < 4; ++c )
            {
                const auto& corner = points[quad[c]];
                const auto next = points[quad[( c + 1 ) % 4]] - corner;
                const auto previous = points[quad[( c + 3 ) % 4]] - corner;
                const auto up = apex - corner;
                if ( dot( cross( next, previous ), up )
                     <= MIN_CORNER * norm( next ) * norm( previous ) * norm( up ) )
                {
                    return false;
                }
            }
            return true;
        }

        Coordinates centre_of( const std::vector< Coordinates >& points,
            const std::array< index_t, 4 >& quad )
        {
            Coordinates centre { 0, 0, 0 };
            for ( const auto v : quad )
            {
                centre = centre + 0.25 * points[v];
            }
            return centre;
        }

        double mean_side( const std::vector< Coordinates >& points,
            const std::array< index_t, 4 >& quad )
        {
            double side { 0 };
            for ( local_index_t e = 0; e < 4; ++e )
            {
                side += 0.25
                    * norm( points[quad[( e + 1 ) % 4]] - points[quad[e]] );
            }
            return side;
        }

        Coordinates unit_normal( const std::vector< Coordinates >& points,
            const std::array< index_t, 4 >& quad )
        {
            const auto normal = cross( points[quad[2]] - points[quad[0]],
                points[quad[3]] - points[quad[1]] );
            return ( 1. / norm( normal ) ) * normal;
        }

        // Per quadrangle, the one it shares an apex with (or NO_ID): two
        // quadrangles on one edge that close a wedge of the cavity sharper
        // than 60 degrees, where their own pyramids would cut each other
        // however low. Sharpest wedges first; both pyramids must stay
        // upright on the common apex.
        std::vector< index_t > pair_sharp_wedges(
            const std::vector< Coordinates >& points,
            const std::vector< std::array< index_t, 4 > >& quadrangles )
        {
            constexpr double MAX_NORMALS_COSINE { -0.5 };
            absl::flat_hash_map< std::uint64_t, std::vector< index_t > > edges;
            for ( index_t q = 0; q < quadrangles.size(); ++q )
            {
                for ( local_index_t e = 0; e < 4; ++e )
                {
                    edges[edge_key( quadrangles[q][e],
                              quadrangles[q][( e + 1 ) % 4] )]
                        .push_back( q );
                }
            }
            std::vector< std::tuple< double, index_t, index_t > > wedges;
            for ( const auto& [key, quads] : edges )
            {
                if ( quads.size() != 2 )
                {
                    continue;
                }
                const auto a = std::min( quads[0], quads[1] );
                const auto b = std::max( quads[0], quads[1] );
                const auto normal_a = unit_normal( points, quadrangles[a] );
                const auto normal_b = unit_normal( points, quadrangles[b] );
                const auto centre_a = centre_of( points, quadrangles[a] );
                const auto centre_b = centre_of( points, quadrangles[b] );
                const auto cosine = dot( normal_a, normal_b );
                if ( cosine < MAX_NORMALS_COSINE
                     && dot( centre_b - centre_a, normal_a ) > 0
                     && dot( centre_a - centre_b, normal_b ) > 0 )
                {
                    wedges.emplace_back( cosine, a, b );
                }
            }
            std::sort( wedges.begin(), wedges.end() );
            std::vector< index_t > partners( quadrangles.size(), NO_ID );
            for ( const auto& [cosine, a, b] : wedges )
            {
                if ( partners[a] != NO_ID || partners[b] != NO_ID )
                {
                    continue;
                }
                const auto apex = 0.5
                    * ( centre_of( points, quadrangles[a] )
                        + centre_of( points, quadrangles[b] ) );
                if ( upright( points, quadrangles[a], apex )
                     && upright( points, quadrangles[b], apex ) )
                {
                    partners[a] = b;
                    partners[b] = a;
                }
            }
            return partners;
        }

        bool shares_vertex( const std::array< index_t, 3 >& triangle,
            const std::array< index_t, 4 >& quadrangle )
        {
            return std::any_of( triangle.begin(), triangle.end(),
                [&quadrangle]( index_t v )
                {
                    return std::find( quadrangle.begin(), quadrangle.end(), v )
                        != quadrangle.end();
                } );
        }
    } // namespace

    bool pyramid_fits( const std::vector< Coordinates >& points,
        const std::array< index_t, 4 >& quadrangle )
    {
        if ( norm( cross( points[quadrangle[2]] - points[quadrangle[0]],
                 points[quadrangle[3]] - points[quadrangle[1]] ) )
             == 0 )
        {
            return false;
        }
        return upright( points, quadrangle,
            centre_of( points, quadrangle )
                + ( HEIGHTS[0] * mean_side( points, quadrangle ) )
                    * unit_normal( points, quadrangle ) );
    }

    local_index_t nb_pyramid_steps()
    {
        return HEIGHTS.size();
    }

    PyramidPlacement place_pyramids( CavityVertices& vertices,
        const std::vector< std::array< index_t, 4 > >& quadrangles,
        const std::vector< std::array< index_t, 3 > >& triangles,
        const std::vector< local_index_t >& first_steps )
    {
        PyramidPlacement result;
        if ( quadrangles.empty() )
        {
            return result;
        }
        const auto& points = vertices.points;
        double total { 0 };
        for ( const auto& quad : quadrangles )
        {
            for ( local_index_t e = 0; e < 4; ++e )
            {
                total += norm( points[quad[( e + 1 ) % 4]] - points[quad[e]] );
            }
        }
        TriangleGrid grid { points, total / ( 4. * quadrangles.size() ) };
        for ( const auto& triangle : triangles )
        {
            grid.add( triangle );
        }
        for ( const auto& quad : quadrangles )
        {
            grid.add( { quad[0], quad[1], quad[2] } );
            grid.add( { quad[0], quad[2], quad[3] } );
        }
        const auto partners = pair_sharp_wedges( points, quadrangles );
        result.apexes.resize( quadrangles.size(), NO_ID );
        result.steps.resize( quadrangles.size(), 0 );
        for ( index_t q = 0; q < quadrangles.size(); ++q )
        {
            const auto& quad = quadrangles[q];
            if ( const auto partner = partners[q]; partner != NO_ID )
            {
                // One apex inside the wedge for both: their common side is
                // a face between the two pyramids. It cannot be lowered.
                if ( result.apexes[partner] == NO_ID )
                {
                    const auto id = vertices.add(
                        0.5 * ( centre_of( points, quad )
                                + centre_of( points, quadrangles[partner] ) ) );
                    result.apexes[q] = result.apexes[partner] = id;
                    result.steps[q] = result.steps[partner]
                        = HEIGHTS.size() - 1;
                    ++result.nb_shared;
                }
                for ( local_index_t e = 0; e < 4; ++e )
                {
                    grid.add( { quad[e], quad[( e + 1 ) % 4], result.apexes[q] } );
                }
                continue;
            }
            const auto centre = centre_of( points, quad );
            const auto side = mean_side( points, quad );
            const auto normal = unit_normal( points, quad );
            Coordinates apex {};
            bool placed { false };
            const local_index_t first
                = first_steps.empty() ? 0 : first_steps[q];
            local_index_t step = std::min< local_index_t >(
                first, HEIGHTS.size() - 1 );
            local_index_t upright_step { NO_LID };
            Coordinates upright_apex {};
            for ( ; step < HEIGHTS.size(); ++step )
            {
                const auto height = HEIGHTS[step];
                apex = centre + ( height * side ) * normal;
                // Lower apexes only make the base corners flatter.
                if ( !upright( points, quad, apex ) )
                {
                    break;
                }
                upright_step = step;
                upright_apex = apex;
                std::vector< Coordinates > box { apex };
                for ( const auto v : quad )
                {
                    box.push_back( points[v] );
                }
                bool clear { true };
                for ( const auto t : grid.near( box, height * side ) )
                {
                    const auto& triangle = grid.triangle( t );
                    const auto& a = points[triangle[0]];
                    const auto& b = points[triangle[1]];
                    const auto& c = points[triangle[2]];
                    if ( !shares_vertex( triangle, quad )
                         && closest_on_triangle( apex, a, b, c ).distance
                                < 0.5 * height * side )
                    {
                        clear = false;
                        break;
                    }
                    for ( const auto v : quad )
                    {
                        if ( std::find( triangle.begin(), triangle.end(), v )
                                 == triangle.end()
                             && segment_crosses_triangle(
                                 points[v], apex, a, b, c ) )
                        {
                            clear = false;
                            break;
                        }
                    }
                    // The other way round: a side of that triangle through
                    // one of the new pyramid's sides.
                    for ( local_index_t e = 0; e < 4 && clear; ++e )
                    {
                        clear = !edge_crosses_side( points, triangle,
                            quad[e], quad[( e + 1 ) % 4], apex );
                    }
                    if ( !clear )
                    {
                        break;
                    }
                }
                if ( clear )
                {
                    placed = true;
                    break;
                }
            }
            if ( !placed )
            {
                step = upright_step;
                apex = upright_apex;
            }
            if ( step == NO_LID )
            {
                result.unplaceable.push_back( q );
                step = first;
            }
            if ( step > 0 )
            {
                ++result.nb_lowered;
            }
            const auto id = vertices.add( apex );
            result.apexes[q] = id;
            result.steps[q] = step;
            for ( local_index_t e = 0; e < 4; ++e )
            {
                grid.add( { quad[e], quad[( e + 1 ) % 4], id } );
            }
        }
        return result;
    }
} // namespace quarn::detail
