/*
 * Exercises detail::filter_hexes, which fuses vertices within a tolerance and removes duplicate,
 * badly shaped and intersecting hexahedra, and detail::filter_well_intersections, which settles
 * overlaps in favour of listed hexahedra. Each test builds a Hexes value in which every hexahedron
 * has vertices of its own, recording each block in both hex_blocks and block_hexes. It then runs a
 * filter with a tolerance frame of 0.2 while a CapturedLog records trace output. Results are
 * checked through the trace lines the filter writes, the surviving polyhedron and vertex counts,
 * and barycentres that tell which input survived. Adjacency flags and expect_consistent, which
 * cross-checks both block maps against the renumbered mesh, complete the checks.
 */
#include "extraction/hexes_filter.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <initializer_list>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <corvane/basic/uuid.hpp>
#include <corvane/geometry/point.hpp>
#include <corvane/mesh/hybrid_solid_builder.hpp>

#include "captured_log.hpp"

namespace
{
    using namespace quarn;
    using Corners = std::array< Point< 3 >, 8 >;
    using ::testing::ElementsAre;
    using ::testing::UnorderedElementsAre;

    // A fifth of a unit element along every axis.
    Frame< 3 > tolerance_frame()
    {
        // The default frame scaled by 0.2; the tests below treat corners this close as one point,
        // so the offsets of 0.05 and 0.1 used in them fall inside it.
        return Frame< 3 > {}.rescale( 0.2 );
    }

    // A hexahedron on corners 0 1 2 3 of the bottom face and the top face
    // above them.
    Corners prism( const Point< 3 >& origin, const Vector< 3 >& axis0,
        const Vector< 3 >& axis1, const Vector< 3 >& axis2 )
    {
        const Point< 3 > p0 { origin };
        const Point< 3 > p1 { origin + axis0 };
        const Point< 3 > p2 { origin + axis0 + axis1 };
        const Point< 3 > p3 { origin + axis1 };
        // Corners 4 to 7 repeat corners 0 to 3 shifted by axis2, giving the bottom-then-top order
        // that create_hexahedron receives.
        return { p0, p1, p2, p3, p0 + axis2, p1 + axis2, p2 + axis2,
            p3 + axis2 };
    }

    Corners unit_cube( const Point< 3 >& origin )
    {
        // Spans origin to origin + (1, 1, 1), so its barycentre is origin + (0.5, 0.5, 0.5), the
        // value several tests compare against to see which cube survived.
        return prism( origin, Vector< 3 > { { 1, 0, 0 } },
            Vector< 3 > { { 0, 1, 0 } }, Vector< 3 > { { 0, 0, 1 } } );
    }

    // A unit cube sheared so that its bottom and top facets have an angle
    // of `degrees` at corner 0.
    Corners sheared_cube( double degrees )
    {
        // Degrees to radians: 50 gives about 0.873. The second axis keeps unit length, so bottom
        // and top facets are rhombi with angles of degrees and 180 - degrees, e.g. 50 and 130; the
        // side facets keep right angles.
        const auto angle = degrees * std::numbers::pi / 180;
        return prism( Point< 3 > {}, Vector< 3 > { { 1, 0, 0 } },
            Vector< 3 > { { std::cos( angle ), std::sin( angle ), 0 } },
            Vector< 3 > { { 0, 0, 1 } } );
    }

    // Each hexahedron gets vertices of its own, as the extraction stages
    // create them.
    index_t add_hexahedron( Hexes& hexes, const Corners& corners,
        std::initializer_list< uuid > blocks )
    {
        // A builder over the shared mesh, made afresh on each call; it adds to what earlier calls
        // created, and the tests rely on returned indices counting up from 0 in call order.
        auto builder = HybridSolidBuilder< 3 >::create( *hexes.mesh );
        std::array< index_t, 8 > vertices {};
        for ( local_index_t corner = 0; corner < 8; corner++ )
        {
            // A new point for every corner even where another hexahedron already has one at the
            // same place: only the filter fuses them, which is what the vertex counts in the tests
            // measure.
            vertices[corner] = builder->create_point( corners[corner] );
        }
        const auto hexahedron = builder->create_hexahedron( vertices );
        for ( const auto& block : blocks )
        {
            // Both maps get the same pairs, so expect_consistent holds on the input; naming one
            // block twice in the list would push it twice and break that check.
            hexes.hex_blocks[hexahedron].push_back( block );
            hexes.block_hexes[block].push_back( hexahedron );
        }
        return hexahedron;
    }

    // Keeps only trace-level lines tagged [HexesFilter], in the order they were logged, so
    // messages from other code cannot disturb the comparisons.
    std::vector< std::string > filter_log( const test::CapturedLog& log )
    {
        std::vector< std::string > lines;
        for ( const auto& [level, line] : log.lines )
        {
            if ( level == Logger::Level::trace
                && line.starts_with( "[HexesFilter]" ) )
            {
                lines.push_back( line );
            }
        }
        return lines;
    }

    std::vector< std::string > filter_log_of(
        index_t duplicates, index_t bad_hexes, index_t intersections )
    {
        // The three lines filter_hexes logs, in this order: duplicates, bad hexes, intersections.
        // filter_log_of( 2, 0, 0 ) expects two duplicates removed and nothing else.
        return { "[HexesFilter] Removed " + std::to_string( duplicates )
                + " duplicates",
            "[HexesFilter] Removed " + std::to_string( bad_hexes )
                + " bad hexes",
            "[HexesFilter] Removed " + std::to_string( intersections )
                + " intersections" };
    }

    // Reads the count from the intersections line, for tests that fix no exact number: after the
    // prefix, "4 intersections" is parsed by stoul, which stops at the space and gives 4. With no
    // such line it records a non-fatal failure and returns 0.
    index_t logged_intersections( const test::CapturedLog& log )
    {
        const std::string prefix { "[HexesFilter] Removed " };
        for ( const auto& line : filter_log( log ) )
        {
            if ( line.ends_with( " intersections" ) )
            {
                return static_cast< index_t >(
                    std::stoul( line.substr( prefix.size() ) ) );
            }
        }
        ADD_FAILURE() << "No intersection count logged";
        return 0;
    }

    // The mesh and the maps must tell the same story: each hexahedron is
    // listed under exactly the blocks it names, and every vertex is used.
    void expect_consistent( const Hexes& hexes )
    {
        const auto& mesh = *hexes.mesh;
        for ( const auto& [hexahedron, blocks] : hexes.hex_blocks )
        {
            // Keys must name polyhedra still in the mesh after the filter renumbers them.
            EXPECT_LT( hexahedron, mesh.nb_polyhedra() );
            for ( const auto& block : blocks )
            {
                // at() throws when a block named by a hexahedron has no list, so a missing key
                // fails the test instead of passing unseen.
                const auto& listed = hexes.block_hexes.at( block );
                EXPECT_EQ(
                    std::count( listed.begin(), listed.end(), hexahedron ), 1 );
            }
        }
        for ( const auto& [block, hexahedra] : hexes.block_hexes )
        {
            for ( const auto hexahedron : hexahedra )
            {
                const auto& blocks = hexes.hex_blocks.at( hexahedron );
                EXPECT_EQ(
                    std::count( blocks.begin(), blocks.end(), block ), 1 );
            }
        }
        // Vertices of removed hexahedra must be deleted with them, not left behind unused.
        for ( index_t vertex = 0; vertex < mesh.nb_vertices(); vertex++ )
        {
            EXPECT_FALSE( mesh.is_vertex_isolated( vertex ) );
        }
    }

    TEST( HexesFilter, IdenticalHexahedraShareVerticesAndOneIsADuplicate )
    {
        Hexes hexes;
        const uuid block;
        add_hexahedron( hexes, unit_cube( Point< 3 > {} ), { block } );
        // Within the tolerance of the first: the same hexahedron.
        add_hexahedron(
            hexes, unit_cube( Point< 3 > { { 0.05, 0, -0.05 } } ), { block } );
        add_hexahedron( hexes, unit_cube( Point< 3 > {} ), { block } );
        // Counted after duplicates, it must still be told apart from them.
        add_hexahedron(
            hexes, unit_cube( Point< 3 > { { 3, 0, 0 } } ), { block } );

        test::CapturedLog log { Logger::Level::trace };
        detail::filter_hexes( hexes, tolerance_frame() );

        // Two of four inputs go as duplicates, the shifted copy and the exact copy; the far cube
        // is neither bad nor intersecting.
        EXPECT_EQ( filter_log( log ), filter_log_of( 2, 0, 0 ) );
        EXPECT_EQ( hexes.mesh->nb_polyhedra(), 2 );
        // 8 vertices shared by the three fused copies plus 8 of the far cube.
        EXPECT_EQ( hexes.mesh->nb_vertices(), 16 );
        // Corner 6 of polyhedron 0 sits at origin + (1, 1, 1); finding exactly (1, 1, 1), not the
        // (1.05, 1, 0.95) of the shifted copy, shows the fused vertex keeps the first hexahedron's
        // position.
        EXPECT_EQ(
            hexes.mesh->point( hexes.mesh->polyhedron_vertex( { 0, 6 } ) ),
            ( Point< 3 > { { 1, 1, 1 } } ) );
        // The far cube, input 3, is renumbered to 1 in the block list.
        EXPECT_THAT( hexes.block_hexes.at( block ), ElementsAre( 0, 1 ) );
        expect_consistent( hexes );
    }

    TEST( HexesFilter, FacetAnglesOutsideTheLimitMakeBadHexahedra )
    {
        struct Case
        {
            double degrees;
            bool bad;
        };
        // 55 and 125 are the two angles of one rhombus and both pass; 50 and 130 describe the
        // mirrored rhombus and fail, so the limit lies between 50 and 55 degrees.
        for ( const auto& [degrees, bad] :
            { Case { 50, true }, Case { 55, false }, Case { 125, false },
                Case { 130, true } } )
        {
            SCOPED_TRACE( degrees );
            Hexes hexes;
            add_hexahedron( hexes, sheared_cube( degrees ), { uuid {} } );

            test::CapturedLog log { Logger::Level::trace };
            detail::filter_hexes( hexes, tolerance_frame() );

            // bad turns into a count of 0 or 1 for the bad-hexes line.
            EXPECT_EQ( filter_log( log ), filter_log_of( 0, bad ? 1 : 0, 0 ) );
            EXPECT_EQ( hexes.mesh->nb_polyhedra(), bad ? 0 : 1 );
            // Removing the only hexahedron also deletes its 8 vertices and erases its entries from
            // both maps, the block key included, rather than leaving an empty list.
            EXPECT_EQ( hexes.mesh->nb_vertices(), bad ? 0 : 8 );
            EXPECT_EQ( hexes.hex_blocks.size(), bad ? 0 : 1 );
            EXPECT_EQ( hexes.block_hexes.size(), bad ? 0 : 1 );
        }
    }

    TEST( HexesFilter, FacetEdgeCollapsedByTheMergeMakesABadHexahedron )
    {
        Hexes hexes;
        // A triangular prism: corners 2 and 6 lie within the tolerance of
        // corners 1 and 5 and fuse with them. Every angle left is 60° or 90°,
        // so only the collapsed edges make it bad.
        const auto height = std::sqrt( 3. ) / 2;
        // Height √3/2 ≈ 0.866 puts corner 3 at the apex of an equilateral triangle over corners 0
        // and 1, giving the 60° angles; corner 2 is 0.1 from corner 1.
        add_hexahedron( hexes,
            { Point< 3 > { { 0, 0, 0 } }, Point< 3 > { { 1, 0, 0 } },
                Point< 3 > { { 1, 0.1, 0 } }, Point< 3 > { { 0.5, height, 0 } },
                Point< 3 > { { 0, 0, 1 } }, Point< 3 > { { 1, 0, 1 } },
                Point< 3 > { { 1, 0.1, 1 } },
                Point< 3 > { { 0.5, height, 1 } } },
            { uuid {} } );
        // A unit cube far away, whose barycentre later shows which hexahedron survived.
        add_hexahedron(
            hexes, unit_cube( Point< 3 > { { 5, 0, 0 } } ), { uuid {} } );

        test::CapturedLog log { Logger::Level::trace };
        detail::filter_hexes( hexes, tolerance_frame() );

        EXPECT_EQ( filter_log( log ), filter_log_of( 0, 1, 0 ) );
        // ASSERT rather than EXPECT, because polyhedron 0 is read next.
        ASSERT_EQ( hexes.mesh->nb_polyhedra(), 1 );
        EXPECT_EQ( hexes.mesh->polyhedron_barycenter( 0 ),
            ( Point< 3 > { { 5.5, 0.5, 0.5 } } ) );
        expect_consistent( hexes );
    }

    TEST( HexesFilter, PartlyOverlappingHexahedraLoseTheLaterOne )
    {
        Hexes hexes;
        const uuid first_block;
        const uuid second_block;
        add_hexahedron( hexes, unit_cube( Point< 3 > {} ), { first_block } );
        // Shifted 0.5 on each axis, its nearest corners are about 0.87 from the first cube's, so
        // this is an overlap and not a duplicate.
        add_hexahedron( hexes, unit_cube( Point< 3 > { { 0.5, 0.5, 0.5 } } ),
            { second_block } );

        test::CapturedLog log { Logger::Level::trace };
        detail::filter_hexes( hexes, tolerance_frame() );

        // Checked only as at least one, so the test does not depend on how many intersecting pairs
        // the filter counts.
        EXPECT_GE( logged_intersections( log ), 1 );
        ASSERT_EQ( hexes.mesh->nb_polyhedra(), 1 );
        EXPECT_EQ( hexes.mesh->nb_vertices(), 8 );
        EXPECT_EQ( hexes.mesh->polyhedron_barycenter( 0 ),
            ( Point< 3 > { { 0.5, 0.5, 0.5 } } ) );
        EXPECT_THAT( hexes.block_hexes.at( first_block ), ElementsAre( 0 ) );
        // The second block's only hexahedron is gone, so its key is erased from block_hexes.
        EXPECT_FALSE( hexes.block_hexes.contains( second_block ) );
        expect_consistent( hexes );
    }

    TEST( HexesFilter, FacetsOfRemovedNeighboursAreTestedAsBorder )
    {
        Hexes hexes;
        add_hexahedron( hexes, unit_cube( Point< 3 > {} ), { uuid {} } );
        // Bad, on the top facet of the first: that facet is uncovered.
        add_hexahedron( hexes,
            prism( Point< 3 > { { 0, 0, 1 } }, Vector< 3 > { { 1, 0, 0 } },
                Vector< 3 > { { 0, 1, 0 } }, Vector< 3 > { { 0.9, 0, 0.5 } } ),
            { uuid {} } );
        // Cuts only that top facet.
        add_hexahedron( hexes,
            prism( Point< 3 > { { 0.3, 0.3, 0.8 } },
                Vector< 3 > { { 0.4, 0, 0 } }, Vector< 3 > { { 0, 0.4, 0 } },
                Vector< 3 > { { 0, 0, 0.4 } } ),
            { uuid {} } );

        test::CapturedLog log { Logger::Level::trace };
        detail::filter_hexes( hexes, tolerance_frame() );

        // The prism's side axis (0.9, 0, 0.5) makes about 29° with the x axis (cos ≈ 0.9 / 1.03),
        // far under the 50° rejected by the angle test. Its removal leaves the first cube's top
        // facet as a border facet, and the small cube crossing z = 1 goes as an intersection.
        EXPECT_EQ( filter_log( log ), filter_log_of( 0, 1, 4 ) );
        ASSERT_EQ( hexes.mesh->nb_polyhedra(), 1 );
        // Barycentre (0.5, 0.5, 0.5) identifies the first cube as the survivor.
        EXPECT_EQ( hexes.mesh->polyhedron_barycenter( 0 ),
            ( Point< 3 > { { 0.5, 0.5, 0.5 } } ) );
    }

    TEST( HexesFilter, NeighboursOfADuplicateAreKept )
    {
        Hexes hexes;
        const uuid block;
        add_hexahedron( hexes, unit_cube( Point< 3 > {} ), { block } );
        add_hexahedron( hexes, unit_cube( Point< 3 > {} ), { block } );
        // Against the facet the first two share with each other and with it.
        add_hexahedron(
            hexes, unit_cube( Point< 3 > { { 1, 0, 0 } } ), { block } );

        test::CapturedLog log { Logger::Level::trace };
        detail::filter_hexes( hexes, tolerance_frame() );

        // Only the exact copy goes; the neighbour against x = 1 shares a facet, which counts
        // neither as a duplicate nor as an intersection.
        EXPECT_EQ( filter_log( log ), filter_log_of( 1, 0, 0 ) );
        ASSERT_EQ( hexes.mesh->nb_polyhedra(), 2 );
        // The neighbour becomes polyhedron 1; the test relies on local facet 3 of polyhedron 0
        // being the facet at x = 1.
        EXPECT_TRUE( hexes.mesh->polyhedron_adjacent( { 0, 3 } ) );
        expect_consistent( hexes );
    }

    TEST( HexesFilter, NeighboursSharingFacetsAndEdgesAreKeptAndAdjacent )
    {
        Hexes hexes;
        const uuid block;
        // A 2 x 2 x 2 block of unit cubes, each with vertices of its own.
        for ( const double x : { 0., 1. } )
        {
            for ( const double y : { 0., 1. } )
            {
                for ( const double z : { 0., 1. } )
                {
                    add_hexahedron( hexes,
                        unit_cube( Point< 3 > { { x, y, z } } ), { block } );
                }
            }
        }

        test::CapturedLog log { Logger::Level::trace };
        detail::filter_hexes( hexes, tolerance_frame() );

        // Facets and edges that merely touch are not intersections, so nothing is removed.
        EXPECT_EQ( filter_log( log ), filter_log_of( 0, 0, 0 ) );
        const auto& mesh = *hexes.mesh;
        ASSERT_EQ( mesh.nb_polyhedra(), 8 );
        // The 64 input vertices fuse to the 3 × 3 × 3 lattice points.
        EXPECT_EQ( mesh.nb_vertices(), 27 );
        // Counts facets with a neighbour across them: on each axis the 2 × 2 × 2 block has 4 inner
        // facets, 3 × 4 = 12.
        index_t nb_inner_facets { 0 };
        for ( index_t hexahedron = 0; hexahedron < 8; hexahedron++ )
        {
            for ( local_index_t facet = 0; facet < 6; facet++ )
            {
                nb_inner_facets
                    += mesh.polyhedron_adjacent( { hexahedron, facet } ) ? 1
                                                                         : 0;
            }
        }
        // 12 shared facets, seen from both sides.
        EXPECT_EQ( nb_inner_facets, 24 );
        EXPECT_EQ( hexes.block_hexes.at( block ).size(), 8 );
        expect_consistent( hexes );
    }

    TEST( HexesFilter, EmptyInputLogsZeroCountsAndLeavesEmptyMaps )
    {
        // hexes.mesh is dereferenced below, so a default Hexes must already own an empty mesh.
        Hexes hexes;

        test::CapturedLog log { Logger::Level::trace };
        detail::filter_hexes( hexes, tolerance_frame() );

        // The three count lines are written even when there is nothing to filter.
        EXPECT_EQ( filter_log( log ), filter_log_of( 0, 0, 0 ) );
        EXPECT_EQ( hexes.mesh->nb_polyhedra(), 0 );
        EXPECT_EQ( hexes.mesh->nb_vertices(), 0 );
        EXPECT_TRUE( hexes.hex_blocks.empty() );
        EXPECT_TRUE( hexes.block_hexes.empty() );
    }

    TEST( HexesFilter, BlockMapsFollowTheKeptHexahedra )
    {
        Hexes hexes;
        const uuid block_a;
        const uuid block_b;
        const uuid block_c;
        add_hexahedron( hexes, unit_cube( Point< 3 > {} ), { block_a } );
        // A duplicate: its own block is not carried over to the one kept.
        add_hexahedron( hexes, unit_cube( Point< 3 > {} ), { block_c } );
        // A 40° rhombus, outside the accepted angle range, moved to x = 10 away from everything
        // else.
        auto bad = sheared_cube( 40 );
        for ( auto& corner : bad )
        {
            corner = corner + Point< 3 > { { 10, 0, 0 } };
        }
        add_hexahedron( hexes, bad, { block_a } );
        add_hexahedron(
            hexes, unit_cube( Point< 3 > { { 0, 0, 5 } } ), { block_b } );
        add_hexahedron( hexes, unit_cube( Point< 3 > { { 1, 0, 5 } } ),
            { block_a, block_b } );

        // No log is captured here: only the maps and the mesh are checked.
        detail::filter_hexes( hexes, tolerance_frame() );

        const auto& mesh = *hexes.mesh;
        ASSERT_EQ( mesh.nb_polyhedra(), 3 );
        // 8 for the cube at the origin and 12 for the two cubes at z = 5, which fuse the 4
        // vertices of their shared facet (16 - 4).
        EXPECT_EQ( mesh.nb_vertices(), 8 + 12 );
        // Survivors keep their input order: inputs 0, 3 and 4 become 0, 1 and 2.
        EXPECT_EQ( mesh.polyhedron_barycenter( 0 ),
            ( Point< 3 > { { 0.5, 0.5, 0.5 } } ) );
        EXPECT_EQ( mesh.polyhedron_barycenter( 1 ),
            ( Point< 3 > { { 0.5, 0.5, 5.5 } } ) );
        EXPECT_EQ( mesh.polyhedron_barycenter( 2 ),
            ( Point< 3 > { { 1.5, 0.5, 5.5 } } ) );
        EXPECT_EQ( hexes.hex_blocks.size(), 3 );
        EXPECT_THAT( hexes.hex_blocks.at( 0 ), ElementsAre( block_a ) );
        EXPECT_THAT( hexes.hex_blocks.at( 1 ), ElementsAre( block_b ) );
        EXPECT_THAT(
            hexes.hex_blocks.at( 2 ), ElementsAre( block_a, block_b ) );
        // block_c vanished with the duplicate, and block_a lost the bad hexahedron, leaving 0 and
        // 2.
        EXPECT_EQ( hexes.block_hexes.size(), 2 );
        EXPECT_THAT( hexes.block_hexes.at( block_a ), ElementsAre( 0, 2 ) );
        EXPECT_THAT( hexes.block_hexes.at( block_b ), ElementsAre( 1, 2 ) );
        // The two cubes at z = 5 became adjacent through their fused facet.
        EXPECT_TRUE( mesh.polyhedron_adjacent( { 1, 3 } ) );
        expect_consistent( hexes );
    }

    // Many cubes thrown at random, so that the facet traversal is split
    // into tasks: what is kept must not depend on their scheduling.
    TEST( HexesFilter, ScatteredOverlapsGiveTheSameResultEveryRun )
    {
        const auto filtered_barycenters = []
        {
            Hexes hexes;
            // A fixed seed, so every call of the lambda builds the same 3000 cubes with origins in
            // [0, 15) on each axis.
            std::mt19937 random { 7 };
            std::uniform_real_distribution< double > position { 0, 15 };
            const uuid block;
            for ( index_t cube = 0; cube < 3000; cube++ )
            {
                add_hexahedron( hexes,
                    unit_cube( Point< 3 > { { position( random ),
                        position( random ), position( random ) } } ),
                    { block } );
            }
            detail::filter_hexes( hexes, tolerance_frame() );
            expect_consistent( hexes );
            std::vector< Point< 3 > > barycenters;
            for ( index_t hexahedron = 0;
                  hexahedron < hexes.mesh->nb_polyhedra(); hexahedron++ )
            {
                barycenters.push_back(
                    hexes.mesh->polyhedron_barycenter( hexahedron ) );
            }
            return barycenters;
        };

        const auto first = filtered_barycenters();
        // Loose bounds as a sanity check that some but not all cubes survive; the exact number is
        // not fixed.
        EXPECT_GT( first.size(), 100 );
        EXPECT_LT( first.size(), 3000 );
        for ( int run = 0; run < 3; run++ )
        {
            // Comparing the vectors checks count, order and exact coordinates against the first
            // run.
            EXPECT_EQ( filtered_barycenters(), first );
        }
    }

    TEST( HexesFilter, WellHexahedraWinTheirIntersections )
    {
        struct Case
        {
            std::vector< index_t > wells;
            // Barycentre x of the hexahedra kept.
            std::vector< double > kept;
        };
        for ( const auto& [wells, kept] : {
                  // The earlier, not-well hexahedron gives way.
                  Case { { 1 }, { 0.75 } },
                  Case { { 0 }, { 0.5 } },
                  // Pairs of wells or of others are not tested.
                  Case { { 0, 1 }, { 0.5, 0.75 } },
              } )
        {
            // The trace label is the single well index, or 2 for the pair.
            SCOPED_TRACE( wells.size() == 1 ? wells[0] : 2 );
            Hexes hexes;
            const uuid first_block;
            const uuid second_block;
            add_hexahedron(
                hexes, unit_cube( Point< 3 > {} ), { first_block } );
            // Offset (0.25, 0.4, 0.3): its nearest corners are about 0.56 from the first cube's,
            // so the two overlap without being duplicates.
            add_hexahedron( hexes,
                unit_cube( Point< 3 > { { 0.25, 0.4, 0.3 } } ),
                { second_block } );
            // Far from the others, it keeps its place in the numbering.
            add_hexahedron( hexes, unit_cube( Point< 3 > { { 9, 0, 0 } } ),
                { first_block } );

            test::CapturedLog log { Logger::Level::trace };
            detail::filter_well_intersections(
                hexes, tolerance_frame(), wells );

            // With one well the other cube of the overlapping pair is removed and counted; with
            // two wells nothing is tested, so the line reads 0.
            if ( wells.size() == 1 )
            {
                EXPECT_GE( logged_intersections( log ), 1 );
            }
            else
            {
                EXPECT_EQ( logged_intersections( log ), 0 );
            }
            // The far cube always survives and, being last, takes index kept.size(): 1 after a
            // removal, 2 otherwise.
            ASSERT_EQ( hexes.mesh->nb_polyhedra(), kept.size() + 1 );
            for ( index_t hexahedron = 0; hexahedron < kept.size();
                  hexahedron++ )
            {
                EXPECT_DOUBLE_EQ(
                    hexes.mesh->polyhedron_barycenter( hexahedron ).value( 0 ),
                    kept[hexahedron] );
            }
            // No corners here lie within the tolerance of each other, so each kept cube keeps its
            // own 8 vertices.
            EXPECT_EQ( hexes.mesh->nb_vertices(), 8 * ( kept.size() + 1 ) );
            // The far cube's block moves with it to its new index.
            EXPECT_THAT( hexes.hex_blocks.at( kept.size() ),
                ElementsAre( first_block ) );
            expect_consistent( hexes );
        }
    }

    TEST( HexesFilter, WithoutWellHexahedraTheWellFilterOnlyDropsAdjacencies )
    {
        Hexes hexes;
        const uuid block;
        add_hexahedron( hexes, unit_cube( Point< 3 > {} ), { block } );
        add_hexahedron(
            hexes, unit_cube( Point< 3 > { { 1, 0, 0 } } ), { block } );
        // A first pass fuses the neighbours' shared facet vertices, 16 down to 12, and sets their
        // adjacency.
        detail::filter_hexes( hexes, tolerance_frame() );
        ASSERT_TRUE( hexes.mesh->polyhedron_adjacent( { 0, 3 } ) );
        // Overlapping the others, and with vertices of its own.
        add_hexahedron(
            hexes, unit_cube( Point< 3 > { { 0.5, 0.5, 0.5 } } ), { block } );

        test::CapturedLog log { Logger::Level::trace };
        detail::filter_well_intersections( hexes, tolerance_frame(), {} );

        // Unlike filter_hexes, nothing is logged at all when there are no wells, not even zero
        // counts.
        EXPECT_TRUE( filter_log( log ).empty() );
        const auto& mesh = *hexes.mesh;
        EXPECT_EQ( mesh.nb_polyhedra(), 3 );
        // The overlapping cube stays and nothing is fused: the 12 from before plus its own 8.
        EXPECT_EQ( mesh.nb_vertices(), 12 + 8 );
        // Every adjacency is cleared, even the one the first pass set between cubes 0 and 1.
        for ( index_t hexahedron = 0; hexahedron < 3; hexahedron++ )
        {
            for ( local_index_t facet = 0; facet < 6; facet++ )
            {
                EXPECT_FALSE(
                    mesh.polyhedron_adjacent( { hexahedron, facet } ) );
            }
        }
        // The block list keeps all three hexahedra in their order.
        EXPECT_THAT( hexes.block_hexes.at( block ), ElementsAre( 0, 1, 2 ) );
    }
} // namespace
