/*
 * Checks how FieldLines traces lines through a FrameField built on the box from build_box_brep( 8
 * ). FieldLines returns all the lines in one EdgedCurve. The fixture holds the model, its frame
 * field, a nearest-vertex search over the field's solid, and the mean edge length h. read_lines
 * splits each curve into 11-point lines and records the axis, sense and length of each line's
 * first move. Tests compare those lines against h and against the solid's border found through the
 * search. They also compare runs after the frames are overwritten with scaled, permuted or turned
 * ones.
 */
#include <quarn/numerics/frame_field/field_lines.hpp>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include <corvane/geometry/nn_search.hpp>
#include <corvane/geometry/point_point_distance.hpp>
#include <corvane/model/brep_primitives.hpp>
#include <quarn/numerics/frame_field/frame_field.hpp>
#include <quarn/numerics/frame_field/numerics_frame_field_library.hpp>

#include "captured_log.hpp"
#include "hand_built_brep.hpp"

namespace
{
    using namespace quarn;

    // Every line comes back with exactly this many points, so point k of line l is curve vertex l
    // * 11 + k.
    constexpr index_t NB_LINE_POINTS { 11 };

    // One traced line read back from the curve.
    struct Line
    {
        // The points in curve order, which is the order the line was traced in.
        std::vector< Point< 3 > > points;
        // The coordinate axis the line runs along and the sense, when it is
        // straight along one.
        std::optional< local_index_t > axis;
        // +1 or -1 once axis is set, and left at 0 for an oblique first move.
        int sign { 0 };
        // Length of the move from point 0 to point 1 only; expect_straight checks the other moves
        // against a step given by the test.
        double step { 0 };
    };

    // The points are pushed in vertex order, so an index returned by a search built from them is
    // the solid vertex index itself.
    std::vector< Point< 3 > > solid_points( const TetrahedralSolid< 3 >& solid )
    {
        std::vector< Point< 3 > > points;
        for ( index_t vertex = 0; vertex < solid.nb_vertices(); vertex++ )
        {
            points.push_back( solid.point( vertex ) );
        }
        return points;
    }

    // The mean tetrahedron edge length, each edge counting once per
    // tetrahedron around it: summed here edge by edge, independently of the
    // library's walk over the tetrahedra.
    double mean_edge_length( const TetrahedralSolid< 3 >& solid )
    {
        // Each edge is reached from both ends, so the other < vertex skip counts it once.
        // Weighting it by the tetrahedra around it makes the sum equal to the six edge lengths of
        // every tetrahedron added together.
        double sum { 0 };
        for ( index_t vertex = 0; vertex < solid.nb_vertices(); vertex++ )
        {
            for ( const auto other : solid.vertices_around_vertex( vertex ) )
            {
                if ( other < vertex )
                {
                    continue;
                }
                const auto nb_tetrahedra
                    = solid.polyhedra_around_edge( { vertex, other } ).size();
                sum += static_cast< double >( nb_tetrahedra )
                    * point_point_distance(
                        solid.point( vertex ), solid.point( other ) );
            }
        }
        // Six edges per tetrahedron, so this is the mean. A lone tetrahedron with all edges 1
        // gives 6 * 1 / ( 6 * 1 ) = 1.
        return sum / ( 6. * solid.nb_polyhedra() );
    }

    // The coordinate axis along which the displacement runs, if only one
    // coordinate changes.
    std::optional< local_index_t > coordinate_axis( const Vector< 3 >& move )
    {
        // Stays empty when no coordinate moves by more than 1e-12, so a zero move has no axis
        // either.
        std::optional< local_index_t > axis;
        for ( local_index_t i = 0; i < 3; i++ )
        {
            if ( std::fabs( move.value( i ) ) > 1e-12 )
            {
                if ( axis )
                {
                    // A second changed coordinate makes the move oblique. ( 0.1, 0.1, 0 ) gives no
                    // axis, while ( 0, -0.3, 0 ) gives axis 1.
                    return std::nullopt;
                }
                axis = i;
            }
        }
        return axis;
    }

    // Checks the layout every committed line has (11 points, then 10 edges
    // joining them in order, nothing shared) and reads the lines back.
    std::vector< Line > read_lines( const EdgedCurve< 3 >& curve )
    {
        // If this fails, the integer division below drops the leftover points.
        EXPECT_EQ( curve.nb_vertices() % NB_LINE_POINTS, 0 );
        const auto nb_lines = curve.nb_vertices() / NB_LINE_POINTS;
        EXPECT_EQ( curve.nb_edges(), nb_lines * ( NB_LINE_POINTS - 1 ) );
        std::vector< Line > lines( nb_lines );
        for ( index_t l = 0; l < nb_lines; l++ )
        {
            auto& line = lines[l];
            for ( index_t k = 0; k < NB_LINE_POINTS; k++ )
            {
                line.points.push_back( curve.point( l * NB_LINE_POINTS + k ) );
            }
            for ( index_t k = 0; k + 1 < NB_LINE_POINTS; k++ )
            {
                const auto& edge
                    = curve.edge_vertices( l * ( NB_LINE_POINTS - 1 ) + k );
                EXPECT_EQ( edge[0], l * NB_LINE_POINTS + k );
                EXPECT_EQ( edge[1], l * NB_LINE_POINTS + k + 1 );
            }
            // A vector built from two points runs from the first to the second, so this is the
            // move from point 0 to point 1.
            const Vector< 3 > first_move { line.points[0], line.points[1] };
            line.axis = coordinate_axis( first_move );
            line.step = first_move.length();
            if ( line.axis )
            {
                // The sense is that of the changed coordinate, so a move of ( 0, 0, -0.5 ) gives
                // axis 2 and sign -1.
                line.sign = first_move.value( *line.axis ) > 0 ? 1 : -1;
            }
        }
        return lines;
    }

    class FieldLinesTest : public ::testing::Test
    {
    protected:
        static void SetUpTestSuite()
        {
            // Runs once for the whole suite, before any fixture constructor builds a FrameField.
            NumericsFrameFieldLibrary::initialize();
        }

        // Members are built in declaration order (brep_, frame_field_, search_, then h_). Each
        // initializer reads one built before it, so that order must be kept.
        FieldLinesTest()
            : brep_( build_box_brep( 8 ) )
            , frame_field_( brep_ )
            , search_( solid_points( frame_field_.solid() ) )
            , h_( mean_edge_length( frame_field_.solid() ) )
        {
        }

        // Tests call this before building FieldLines, so the traced lines see the new frames.
        void set_every_frame( const Frame< 3 >& frame )
        {
            for ( index_t vertex = 0; vertex < solid().nb_vertices(); vertex++ )
            {
                frame_field_.set_frame( vertex, frame );
            }
        }

        [[nodiscard]] const TetrahedralSolid< 3 >& solid() const
        {
            return frame_field_.solid();
        }

        // Works for any point, inside the solid or not.
        [[nodiscard]] index_t nearest( const Point< 3 >& point ) const
        {
            return search_.closest_neighbor( point );
        }

        // The solid vertex a line starts from.
        [[nodiscard]] index_t seed( const Line& line ) const
        {
            const auto vertex = nearest( line.points.front() );
            // The seed must coincide exactly with a solid vertex, not merely lie near one.
            EXPECT_EQ( solid().point( vertex ), line.points.front() );
            return vertex;
        }

        // Straight along one coordinate axis, every step the same.
        void expect_straight( const Line& line, double step ) const
        {
            // An ASSERT failing in a void helper returns from the helper only. The calling test
            // records the failure and keeps running.
            ASSERT_TRUE( line.axis );
            for ( index_t k = 0; k < NB_LINE_POINTS; k++ )
            {
                for ( local_index_t i = 0; i < 3; i++ )
                {
                    // Point k must sit k steps from point 0 along the line's axis and sense. With
                    // step 0.5 h and sign -1, point 3 sits at -1.5 h. The other two coordinates
                    // must not move beyond 1e-9.
                    const auto offset
                        = i == *line.axis ? line.sign * step * k : 0.;
                    ASSERT_NEAR( line.points[k].value( i ),
                        line.points[0].value( i ) + offset, 1e-9 );
                }
            }
        }

        BRep brep_;
        FrameField frame_field_;
        // Indices it returns are solid vertex indices, because it is built from solid_points.
        NNSearch< 3 > search_;
        // Mean edge length, the unit that step lengths are measured in.
        double h_;
    };

    // With the frames the field starts with, every line must step half the mean edge length along
    // one axis.
    TEST_F( FieldLinesTest, IdentityFramesGiveStraightLinesAlongTheAxes )
    {
        FieldLines field_lines { frame_field_ };
        const auto curve = field_lines.compute_lines();
        const auto lines = read_lines( *curve );
        ASSERT_FALSE( lines.empty() );
        // A positive sign converts to index 1 and a negative sign to index 0.
        std::vector< bool > seen_axis( 3, false );
        std::vector< bool > seen_sign( 2, false );
        for ( const auto& line : lines )
        {
            expect_straight( line, 0.5 * h_ );
            seen_axis[*line.axis] = true;
            seen_sign[line.sign > 0] = true;
        }
        // All three axes and both senses must occur somewhere among the lines.
        EXPECT_EQ( seen_axis, std::vector< bool >( 3, true ) );
        EXPECT_EQ( seen_sign, std::vector< bool >( 2, true ) );
        // Traced axis by axis.
        EXPECT_TRUE( std::is_sorted( lines.begin(), lines.end(),
            []( const Line& a, const Line& b )
            { return *a.axis < *b.axis; } ) );
    }

    TEST_F( FieldLinesTest, LinesNeverStartAtOrComeNearestToTheBorder )
    {
        FieldLines field_lines { frame_field_ };
        const auto lines = read_lines( *field_lines.compute_lines() );
        ASSERT_FALSE( lines.empty() );
        for ( const auto& line : lines )
        {
            // Both the seed and the vertex nearest to each traced point must be interior.
            EXPECT_FALSE( solid().is_vertex_on_border( seed( line ) ) );
            for ( const auto& point : line.points )
            {
                EXPECT_FALSE( solid().is_vertex_on_border( nearest( point ) ) )
                    << point.string();
            }
        }
    }

    // A vertex that an earlier line of the same axis passed nearest to no
    // longer seeds that axis, but may seed the others.
    TEST_F( FieldLinesTest, SeedsKeepAwayFromEarlierLinesOfTheirAxisOnly )
    {
        FieldLines field_lines { frame_field_ };
        const auto lines = read_lines( *field_lines.compute_lines() );
        // passed[ a ][ v ] turns true once a line along coordinate axis a has a point nearest to
        // vertex v.
        std::vector< std::vector< bool > > passed(
            3, std::vector< bool >( solid().nb_vertices(), false ) );
        bool seeds_across_axes { false };
        for ( index_t l = 0; l < lines.size(); l++ )
        {
            const auto& line = lines[l];
            const auto start = seed( line );
            // A line with the same first point and axis as the one before is the same seed traced
            // in the other sense. The earlier line already marked that seed, so the check is
            // skipped.
            const auto same_seed_before = l > 0
                && lines[l - 1].points.front() == line.points.front()
                && lines[l - 1].axis == line.axis;
            if ( !same_seed_before )
            {
                EXPECT_FALSE( passed[*line.axis][start] ) << "line " << l;
            }
            for ( local_index_t other = 0; other < 3; other++ )
            {
                // Set once some seed had already been passed by a line of another axis; at least
                // one such seed must occur.
                seeds_across_axes
                    |= other != *line.axis && passed[other][start];
            }
            for ( const auto& point : line.points )
            {
                // Marking after the check keeps a line from blocking its own seed.
                passed[*line.axis][nearest( point )] = true;
            }
        }
        EXPECT_TRUE( seeds_across_axes );
    }

    // Half-length frames halve the step. The first step of the second line
    // from a seed then lands nearest to the seed, which the seed's first
    // line has just occupied, so that line is dropped.
    TEST_F( FieldLinesTest, ShortFramesShortenStepsAndDropTheSecondLine )
    {
        // Frames scaled by 0.5 halve each step, from 0.5 h to 0.25 h.
        set_every_frame( Frame< 3 > {}.rescale( 0.5 ) );
        FieldLines field_lines { frame_field_ };
        const auto lines = read_lines( *field_lines.compute_lines() );
        ASSERT_FALSE( lines.empty() );
        index_t nb_dropped { 0 };
        for ( index_t l = 0; l < lines.size(); l++ )
        {
            const auto& line = lines[l];
            expect_straight( line, 0.25 * h_ );
            // Only lines traced in the negative sense are examined.
            if ( line.sign > 0 )
            {
                continue;
            }
            // Where a 0.25 h step in the positive sense from this seed lands.
            auto first_step = line.points[0];
            first_step.set_value(
                *line.axis, first_step.value( *line.axis ) + 0.25 * h_ );
            // If that landing point is nearest to another vertex, nothing blocks the other sense,
            // so no drop is expected.
            if ( nearest( first_step ) != seed( line ) )
            {
                continue;
            }
            nb_dropped++;
            // The dropped line would be the next one, with the same seed and axis.
            const auto has_second = l + 1 < lines.size()
                && lines[l + 1].points.front() == line.points.front()
                && lines[l + 1].axis == line.axis;
            EXPECT_FALSE( has_second ) << "line " << l;
        }
        // At least one seed must show the drop.
        EXPECT_GT( nb_dropped, 0 );
    }

    // The lines along y are traced for the frame axis that points along y,
    // whatever its index: permuting the frames' axes only reorders the
    // groups of lines.
    TEST_F( FieldLinesTest, LinesFollowTheStoredFrameAxes )
    {
        // Traced from the default frames, before set_every_frame replaces them.
        const auto identity_lines
            = read_lines( *FieldLines { frame_field_ }.compute_lines() );
        // Frame axes 0, 1 and 2 now point along y, z and x.
        set_every_frame( Frame< 3 > { { Vector< 3 > { { 0, 1, 0 } },
            Vector< 3 > { { 0, 0, 1 } }, Vector< 3 > { { 1, 0, 0 } } } } );
        const auto permuted_lines
            = read_lines( *FieldLines { frame_field_ }.compute_lines() );

        ASSERT_EQ( permuted_lines.size(), identity_lines.size() );
        // Collects, in order, the points of every line whose coordinate axis is the given one.
        const auto points_along
            = []( const std::vector< Line >& lines, local_index_t axis )
        {
            std::vector< Point< 3 > > points;
            for ( const auto& line : lines )
            {
                if ( *line.axis == axis )
                {
                    points.insert(
                        points.end(), line.points.begin(), line.points.end() );
                }
            }
            return points;
        };
        for ( local_index_t axis = 0; axis < 3; axis++ )
        {
            // Same points in the same order for each coordinate axis, so only the grouping
            // changed.
            EXPECT_EQ( points_along( permuted_lines, axis ),
                points_along( identity_lines, axis ) );
        }
        // The first group now follows frame axis 0, which runs along y, and the last group follows
        // frame axis 2, along x.
        EXPECT_EQ( *permuted_lines.front().axis, 1 );
        EXPECT_EQ( *permuted_lines.back().axis, 0 );
    }

    // Frames turned a quarter about z at every other vertex describe the
    // same cross field: each line still runs straight on, in one sense.
    TEST_F( FieldLinesTest, LinesKeepTheirSenseAcrossPermutedNeighbourFrames )
    {
        // Axes y, -x and z give the same three lines as the identity, reordered and with one
        // reversed.
        const Frame< 3 > turned { { Vector< 3 > { { 0, 1, 0 } },
            Vector< 3 > { { -1, 0, 0 } }, Vector< 3 > { { 0, 0, 1 } } } };
        for ( index_t vertex = 0; vertex < solid().nb_vertices(); vertex++ )
        {
            // Only odd-indexed vertices get the turned frame; the rest keep their default one.
            if ( vertex % 2 == 1 )
            {
                frame_field_.set_frame( vertex, turned );
            }
        }
        const auto lines
            = read_lines( *FieldLines { frame_field_ }.compute_lines() );
        ASSERT_FALSE( lines.empty() );
        for ( const auto& line : lines )
        {
            // Despite the mixed frames, each line must still be straight with steps of 0.5 h.
            expect_straight( line, 0.5 * h_ );
        }
    }

    TEST_F( FieldLinesTest, SecondCallOnlyAddsLinesWhereTheFirstLeftRoom )
    {
        FieldLines field_lines { frame_field_ };
        const auto first = field_lines.compute_lines();
        ASSERT_GT( first->nb_vertices(), 0 );
        // The first call left no room, so the second adds no vertex and no edge.
        const auto second = field_lines.compute_lines();
        EXPECT_EQ( second->nb_vertices(), 0 );
        EXPECT_EQ( second->nb_edges(), 0 );

        // A fresh FieldLines over the same field must reproduce the first curve point for point,
        // in the same order.
        const auto again = FieldLines { frame_field_ }.compute_lines();
        ASSERT_EQ( again->nb_vertices(), first->nb_vertices() );
        for ( index_t vertex = 0; vertex < first->nb_vertices(); vertex++ )
        {
            EXPECT_EQ( again->point( vertex ), first->point( vertex ) );
        }
    }

    TEST_F( FieldLinesTest, LogsTheStartAtTraceLevel )
    {
        // Captures messages down to trace level for as long as it lives.
        const test::CapturedLog log { Logger::Level::trace };
        FieldLines field_lines { frame_field_ };
        // Only the log matters here, so the returned curve is dropped.
        static_cast< void >( field_lines.compute_lines() );
        const auto found = std::find_if( log.lines.begin(), log.lines.end(),
            []( const auto& line )
            {
                // Both the level and the whole message must match.
                return line.first == Logger::Level::trace
                    && line.second == "[FieldLines] Computing field lines";
            } );
        EXPECT_NE( found, log.lines.end() );
    }

    TEST( FieldLines, SingleTetrahedronGivesNoLine )
    {
        // A plain TEST gets no SetUpTestSuite, so it initializes the library itself.
        NumericsFrameFieldLibrary::initialize();
        // A lone tetrahedron on the unit tetrahedron points, with all four faces marked inner.
        auto brep = test::build_single_block_brep(
            test::unit_tetrahedron_points(), { { 0, 1, 2, 3 } },
            { test::inner, test::inner, test::inner, test::inner } );
        const FrameField frame_field { brep };
        ASSERT_EQ( frame_field.solid().nb_polyhedra(), 1 );

        // All four vertices lie on the border of a one-tetrahedron solid, so no interior vertex
        // can seed a line and the curve must stay empty.
        const auto curve = FieldLines { frame_field }.compute_lines();
        EXPECT_EQ( curve->nb_vertices(), 0 );
        EXPECT_EQ( curve->nb_edges(), 0 );
    }
} // namespace
