/*
 * Places an apex over each quadrangle of a cavity's boundary so that the pyramid built on it cuts
 * neither the cavity's triangles nor the faces of the other pyramids. Every face goes into a
 * uniform grid (TriangleGrid) whose cell size is the mean quadrangle edge length. Each candidate
 * apex is checked by obstruction, which queries the grid and runs TriangleCutTest on the four side
 * triangles. Accepted sides are added back to the grid, so later pyramids must avoid them.
 * place_pyramids first settles pairs of quadrangles that close a sharp wedge on one shared apex
 * (pair_sharp_wedges), then tries decreasing HEIGHTS for every other quadrangle; a quadrangle that
 * gets no pyramid is reported, and its faces stop obstructing the rest.
 */
#include "pyramid_placement.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <tuple>

#include "triangle_cuts.hpp"

namespace quarn::detail
{
    namespace
    {
        // Apex heights as fractions of the base's mean side, tried from highest to lowest: over a
        // unit square the apex is tried 0.4 above the centre, then 0.25, down to 0.04.
        constexpr std::array< double, 5 > HEIGHTS { 0.4, 0.25, 0.15, 0.08,
            0.04 };

        // Triangles bucketed by the grid cells their boxes cover.
        class TriangleGrid
        {
        public:
            // Keeps a reference to the points vector itself, which must outlive the grid; points
            // appended to it later can still be reached by index.
            TriangleGrid( const std::vector< Coordinates >& points,
                double cell_size )
                : points_( points )
                , cell_size_( cell_size )
            {
            }

            void add( const std::array< index_t, 3 >& triangle )
            {
                // Ids follow insertion order, which lets place_pyramids keep a parallel owners
                // vector indexed by the same id.
                const auto id = static_cast< index_t >( triangles_.size() );
                triangles_.push_back( triangle );
                std::array< std::int64_t, 3 > low {};
                std::array< std::int64_t, 3 > high {};
                Bounds bounds;
                // Per axis, the exact extent is stored for the later box filter and its floored
                // cell range is used for bucketing.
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
                // The triangle is listed in every cell its box covers, so a large triangle appears
                // under many keys and queries must deduplicate.
                for ( auto i = low[0]; i <= high[0]; ++i )
                {
                    for ( auto j = low[1]; j <= high[1]; ++j )
                    {
                        for ( auto k = low[2]; k <= high[2]; ++k )
                        {
                            cells_[cell_key( i, j, k )].push_back( id );
                        }
                    }
                }
            }

            // Triangles whose bounding boxes meet the box of the points
            // widened by `margin`, each once, in increasing order.
            std::vector< index_t > near( const std::vector< Coordinates >& box,
                double margin ) const
            {
                // Same flooring as add, applied to the query box widened by margin on both sides
                // of every axis.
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
                            const auto found = cells_.find( cell_key( i, j, k ) );
                            if ( found == cells_.end() )
                            {
                                continue;
                            }
                            for ( const auto t : found->second )
                            {
                                // Cells only narrow the search; this exact box test drops
                                // triangles that merely share a cell with the query.
                                if ( bounds_[t].meets( widened ) )
                                {
                                    result.push_back( t );
                                }
                            }
                        }
                    }
                }
                // A triangle spanning several visited cells was pushed once per cell, so sorting
                // and unique leave each id once, ascending.
                std::sort( result.begin(), result.end() );
                result.erase(
                    std::unique( result.begin(), result.end() ), result.end() );
                return result;
            }

            // The returned reference may be invalidated by the next add, since push_back can
            // reallocate triangles_.
            const std::array< index_t, 3 >& triangle( index_t t ) const
            {
                return triangles_[t];
            }

        private:
            // Floors rather than truncates, so negative coordinates get their own cells: with a
            // cell size of 2, -0.5 maps to -1 and 3.9 to 1.
            std::int64_t cell( double value ) const
            {
                return static_cast< std::int64_t >(
                    std::floor( value / cell_size_ ) );
            }

            struct Bounds
            {
                // Closed intervals: boxes that only touch on a face or a corner still meet.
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

        // Whether every base corner of the pyramid on `quad` with this apex
        // has a clearly positive Jacobian.
        bool upright( const std::vector< Coordinates >& points,
            const std::array< index_t, 4 >& quad, const Coordinates& apex )
        {
            // The triple product divided by the three edge lengths must exceed 0.02 at each
            // corner. For the unit square (0,0,0),(1,0,0),(1,1,0),(0,1,0) with apex (0.5,0.5,0.4),
            // corner 0 gives 0.4 against 0.02*1*1*0.812 ≈ 0.016 and passes; at apex height 0.04 it
            // gives 0.04 against ≈ 0.014 and still passes.
            constexpr double MIN_CORNER { 0.02 };
            for ( local_index_t c = 0; c < 4; ++c )
            {
                const auto& corner = points[quad[c]];
                // next × previous points to the side that the vertex order makes positive, the
                // same side unit_normal gives for a convex base, so for such a base an apex on the
                // other side fails at every corner.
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

        // Plain average of the four corners, not the area centroid.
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

        // Average of the four edge lengths; apex heights and obstruction margins for this base
        // scale with it.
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
            // Uses the cross product of the two diagonals, so it needs them not to be parallel;
            // pyramid_fits rejects such bases first.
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
            // Normals more than 120 degrees apart, which means the two faces meet at less than 60
            // degrees.
            constexpr double MAX_NORMALS_COSINE { -0.5 };
            // Quadrangles are listed under the edge_key of each of their edges; only keys holding
            // exactly two quadrangles can form a wedge.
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
                // Besides the angle, each centre must lie on the side the other's normal points
                // to, so that the two faces face each other across the cavity.
                if ( cosine < MAX_NORMALS_COSINE
                     && dot( centre_b - centre_a, normal_a ) > 0
                     && dot( centre_a - centre_b, normal_b ) > 0 )
                {
                    wedges.emplace_back( cosine, a, b );
                }
            }
            // Tuples sort by cosine first, so the most negative cosine, the sharpest wedge, is
            // matched first; equal cosines fall back on the indices.
            std::sort( wedges.begin(), wedges.end() );
            std::vector< index_t > partners( quadrangles.size(), NO_ID );
            for ( const auto& [cosine, a, b] : wedges )
            {
                // Greedy matching: a quadrangle keeps its first partner, and a pair whose midpoint
                // apex leaves either base not upright stays unpaired.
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

        // Used so that triangles touching the base, which are naturally near the apex, do not
        // count as close.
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

        // step is the index into HEIGHTS, used afterwards to count lowered apexes.
        struct Apex
        {
            Coordinates point;
            local_index_t step;
        };

        struct Obstruction
        {
            bool cuts;
            bool close;
        };

        // What the pyramid on `quad` with this apex runs into among the
        // faces placed so far (but those `ignored`): one its sides cut
        // (exactly), one its apex comes closer to than half its height.
        template < typename Ignored >
        Obstruction obstruction( CavityVertices& vertices,
            const TriangleGrid& grid, const TriangleCutTest& test,
            const std::array< index_t, 4 >& quad, const Coordinates& apex,
            double height, const Ignored& ignored )
        {
            // The search box spans the base and the apex, and near widens it by the height on
            // every side.
            std::vector< Coordinates > box { apex };
            for ( const auto v : quad )
            {
                box.push_back( vertices.points[v] );
            }
            const auto near = grid.near( box, height );
            // The apex joins the points while its sides are tested.
            const auto id = vertices.add( apex );
            Obstruction result { false, false };
            for ( const auto t : near )
            {
                if ( ignored( t ) )
                {
                    continue;
                }
                const auto& triangle = grid.triangle( t );
                const auto& points = vertices.points;
                // Once close is found it stays true. For a unit base at height 0.4, a non-touching
                // triangle 0.19 from the apex counts as close (0.19 < 0.2).
                if ( !result.close && !shares_vertex( triangle, quad ) )
                {
                    result.close = closest_on_triangle( apex,
                                       points[triangle[0]], points[triangle[1]],
                                       points[triangle[2]] )
                                       .distance
                        < 0.5 * height;
                }
                // Each side triangle joins two consecutive base corners to the temporary apex id.
                // The scan stops at the first cut, so close can stay false when cuts is true.
                for ( local_index_t e = 0; e < 4 && !result.cuts; ++e )
                {
                    result.cuts = test.cut(
                        { quad[e], quad[( e + 1 ) % 4], id }, triangle );
                }
                if ( result.cuts )
                {
                    break;
                }
            }
            // Removes the temporary apex, so the points vector is left with its earlier size.
            vertices.points.pop_back();
            return result;
        }

        // Twice the points' largest extent: the exact tests' bound, with
        // room for the apexes.
        double exact_test_extent( const std::vector< Coordinates >& points )
        {
            // points must be non-empty; place_pyramids calls this only after checking that there
            // are quadrangles to index into it.
            Coordinates low { points.front() };
            Coordinates high { low };
            for ( const auto& point : points )
            {
                for ( local_index_t axis = 0; axis < 3; ++axis )
                {
                    low[axis] = std::min( low[axis], point[axis] );
                    high[axis] = std::max( high[axis], point[axis] );
                }
            }
            // For example, a 3 by 1 by 2 bounding box gives 2 * 3 = 6.
            return 2
                * std::max(
                    { high[0] - low[0], high[1] - low[1], high[2] - low[2] } );
        }
    } // namespace

    bool pyramid_fits( const std::vector< Coordinates >& points,
        const std::array< index_t, 4 >& quadrangle )
    {
        // A zero cross product of the diagonals leaves no normal direction, so no pyramid can
        // stand on the base.
        if ( norm( cross( points[quadrangle[2]] - points[quadrangle[0]],
                 points[quadrangle[3]] - points[quadrangle[1]] ) )
             == 0 )
        {
            return false;
        }
        // Only the tallest apex in HEIGHTS is tried here, and it is not checked against any other
        // faces.
        return upright( points, quadrangle,
            centre_of( points, quadrangle )
                + ( HEIGHTS[0] * mean_side( points, quadrangle ) )
                    * unit_normal( points, quadrangle ) );
    }

    PyramidPlacement place_pyramids( CavityVertices& vertices,
        const std::vector< std::array< index_t, 4 > >& quadrangles,
        const std::vector< std::array< index_t, 3 > >& triangles )
    {
        PyramidPlacement result;
        // With no quadrangles, the default-constructed result is returned unchanged.
        if ( quadrangles.empty() )
        {
            return result;
        }
        const auto& points = vertices.points;
        // Summing all quadrangle edges (a shared edge counts once per quadrangle) gives the grid's
        // cell size as the mean edge length: two unit squares give 8 / 8 = 1.
        double total { 0 };
        for ( const auto& quad : quadrangles )
        {
            for ( local_index_t e = 0; e < 4; ++e )
            {
                total += norm( points[quad[( e + 1 ) % 4]] - points[quad[e]] );
            }
        }
        // The grid's triangles, each with the quadrangle it belongs to (a
        // base or a pyramid side; none for the cavity's own triangles).
        TriangleGrid grid { points, total / ( 4. * quadrangles.size() ) };
        // owners[t] is the owner of grid triangle t, kept in step by the add lambda.
        std::vector< index_t > owners;
        const auto add = [&]( const std::array< index_t, 3 >& triangle,
                             index_t owner )
        {
            grid.add( triangle );
            owners.push_back( owner );
        };
        for ( const auto& triangle : triangles )
        {
            add( triangle, NO_ID );
        }
        // Each base is split along diagonal 0-2 so that it obstructs other pyramids; owner q makes
        // these triangles vanish once q gives up.
        for ( index_t q = 0; q < quadrangles.size(); ++q )
        {
            const auto& quad = quadrangles[q];
            add( { quad[0], quad[1], quad[2] }, q );
            add( { quad[0], quad[2], quad[3] }, q );
        }
        // A pyramid that cuts at every height gives up its hexahedron: the
        // faces of that one no longer stand in the others' way, so that of
        // two faces in each other's way only one gives way.
        std::vector< bool > given_up( quadrangles.size(), false );
        // Triangles owned by a quadrangle that gave up, or was found unplaceable, are skipped; the
        // cavity's own triangles never are.
        const auto ignored = [&]( index_t t )
        { return owners[t] != NO_ID && given_up[owners[t]]; };
        // Records q in cutting; unplaceable quadrangles are flagged without being added to that
        // list.
        const auto give_up = [&]( index_t q )
        {
            given_up[q] = true;
            result.cutting.push_back( q );
        };
        const TriangleCutTest test { points, exact_test_extent( points ) };
        const auto partners = pair_sharp_wedges( points, quadrangles );
        // NO_ID remains for each quadrangle that ends without an apex.
        result.apexes.resize( quadrangles.size(), NO_ID );
        // Pairs sharing an apex first, so that the other pyramids make room
        // for them: their apex cannot move.
        for ( index_t q = 0; q < quadrangles.size(); ++q )
        {
            const auto partner = partners[q];
            // Each pair is handled once, from its lower index.
            if ( partner == NO_ID || partner < q )
            {
                continue;
            }
            const auto apex = 0.5
                * ( centre_of( points, quadrangles[q] )
                    + centre_of( points, quadrangles[partner] ) );
            for ( const auto p : { q, partner } )
            {
                // The shared apex is tested with the base's mean side as the margin, and only
                // cutting counts here. If q gives up, its faces are already ignored while its
                // partner is tested.
                if ( obstruction( vertices, grid, test, quadrangles[p], apex,
                         mean_side( points, quadrangles[p] ), ignored )
                         .cuts )
                {
                    give_up( p );
                }
            }
            // The apex vertex is added, and both apexes entries point to it, even if a base gave
            // up; only a base that did not give up adds side triangles.
            const auto id = vertices.add( apex );
            for ( const auto p : { q, partner } )
            {
                result.apexes[p] = id;
                for ( local_index_t e = 0; e < 4 && !given_up[p]; ++e )
                {
                    add( { quadrangles[p][e], quadrangles[p][( e + 1 ) % 4],
                             id },
                        p );
                }
            }
            // Counts pairs, not quadrangles.
            ++result.nb_shared;
        }
        for ( index_t q = 0; q < quadrangles.size(); ++q )
        {
            const auto& quad = quadrangles[q];
            // Paired quadrangles were settled above, whether or not they gave up.
            if ( partners[q] != NO_ID )
            {
                continue;
            }
            const auto centre = centre_of( points, quad );
            const auto side = mean_side( points, quad );
            const auto normal = unit_normal( points, quad );
            // The highest apex clear of the faces around; else the highest
            // that cuts none of them; else the lowest upright one, which
            // is reported.
            std::optional< Apex > clear;
            std::optional< Apex > uncut;
            std::optional< Apex > lowest;
            // Stops at the first clear height; uncut keeps the first non-cutting height, which is
            // the highest one.
            for ( local_index_t step = 0; step < HEIGHTS.size() && !clear;
                  ++step )
            {
                const auto height = HEIGHTS[step];
                const Apex candidate { centre + ( height * side ) * normal,
                    step };
                // Lower apexes only make the base corners flatter.
                if ( !upright( points, quad, candidate.point ) )
                {
                    break;
                }
                lowest = candidate;
                const auto [cuts, close] = obstruction( vertices, grid, test,
                    quad, candidate.point, height * side, ignored );
                if ( !cuts && !uncut )
                {
                    uncut = candidate;
                }
                if ( !cuts && !close )
                {
                    clear = candidate;
                }
            }
            // Not upright even at the tallest height: reported as unplaceable rather than cutting,
            // and its faces are ignored from now on.
            if ( !lowest )
            {
                result.unplaceable.push_back( q );
                given_up[q] = true;
                continue;
            }
            const auto chosen = clear ? *clear : uncut ? *uncut : *lowest;
            // Every upright height cuts something: the quadrangle gets no apex, and its base
            // triangles stop obstructing later quadrangles.
            if ( !clear && !uncut )
            {
                give_up( q );
                continue;
            }
            // step > 0 means the apex sits below the HEIGHTS[0] height.
            if ( chosen.step > 0 )
            {
                ++result.nb_lowered;
            }
            // The chosen apex becomes a permanent vertex, and its side triangles join the grid so
            // later quadrangles must avoid them.
            const auto id = vertices.add( chosen.point );
            result.apexes[q] = id;
            for ( local_index_t e = 0; e < 4; ++e )
            {
                add( { quad[e], quad[( e + 1 ) % 4], id }, q );
            }
        }
        return result;
    }
} // namespace quarn::detail
