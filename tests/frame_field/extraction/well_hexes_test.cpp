/*
 * Exercises detail::extract_well_hexes, which appends columns of hexahedra ("wells") to a
 * hexahedral mesh along the lines of a BRep that start at a corner and lie inside a block.
 * LineModel builds such a BRep, joining components at equal points through shared unique vertices.
 * HexesBeforeWells holds the mesh with any earlier cubes and the block set of each of their
 * vertices. It builds the nearest-neighbour search over those vertices and runs the extraction.
 * The tests then read the square sections at the bottom and top of each new hexahedron and check
 * their centres, sides, orientation, volume and block membership.
 */
#include "extraction/well_hexes.hpp"

#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <corvane/basic/attribute.hpp>
#include <corvane/geometry/frame.hpp>
#include <corvane/geometry/vector.hpp>
#include <corvane/mesh/edged_curve_builder.hpp>
#include <corvane/mesh/hybrid_solid_builder.hpp>
#include <corvane/mesh/point_set_builder.hpp>
#include <corvane/model/brep_builder.hpp>
#include <corvane/model/brep_primitives.hpp>
#include <quarn/common/metric/constant_anisotropic_metric.hpp>
#include <quarn/common/metric/constant_metric.hpp>

namespace quarn
{
    namespace
    {
        using BlockSet = SmallSet< uuid, 10 >;
        using Section = std::array< Point< 3 >, 4 >;

        // Absolute bound on each coordinate difference; every expected value here is exact
        // arithmetic on small numbers.
        constexpr double TOLERANCE { 1e-12 };
        const auto COS30 = std::cos( std::numbers::pi / 6 );
        const auto SIN30 = std::sin( std::numbers::pi / 6 );

        // One block and the lines and corners given to it; components at
        // the same point share a unique vertex, linked in the order the
        // components were added.
        class LineModel
        {
        public:
            // block_ is initialised through builder_, which works only because brep_ and builder_
            // are declared before block_ and so are constructed first.
            LineModel()
                : block_ { builder_.add_block() }
            {
            }

            // A line through `points`, consecutive points joined unless
            // `edges` says otherwise; inside the block or not.
            void add_line( const std::vector< Point< 3 > >& points,
                bool inside_block = true,
                std::vector< std::array< index_t, 2 > > edges = {} )
            {
                const auto line = builder_.add_line();
                // A line left outside the block stays in the model, so tests can check that it
                // yields no well while it still meets a walked line at a junction.
                if ( inside_block )
                {
                    builder_.add_line_block_internal_relationship(
                        line, block_ );
                }
                auto mesh = builder_.line_mesh_builder( line );
                for ( const auto& point : points )
                {
                    // Line-mesh vertices are created in `points` order, so local index i is
                    // points[i]; mapping each one through unique_vertex ties it to any corner or
                    // other line at exactly the same coordinates.
                    builder_.set_unique_vertex(
                        { brep_.line( line ).component_id(),
                            mesh->create_point( point ) },
                        unique_vertex( point ) );
                }
                // With no explicit edges, n points give the n - 1 edges {0,1}, {1,2}, ...;
                // explicit edges let a test reorder the edges or close the line.
                if ( edges.empty() )
                {
                    for ( index_t v = 1; v < points.size(); ++v )
                    {
                        edges.push_back( { v - 1, v } );
                    }
                }
                for ( const auto& [from, to] : edges )
                {
                    mesh->create_edge( from, to );
                }
            }

            void add_corner( const Point< 3 >& point )
            {
                const auto corner = builder_.add_corner();
                // The corner's single vertex shares the unique vertex of any line point already
                // added at these coordinates.
                builder_.set_unique_vertex(
                    { brep_.corner( corner ).component_id(),
                        builder_.corner_mesh_builder( corner )->create_point(
                            point ) },
                    unique_vertex( point ) );
            }

            [[nodiscard]] const BRep& brep() const
            {
                return brep_;
            }
            [[nodiscard]] const uuid& block() const
            {
                return block_;
            }

        private:
            // Returns the unique vertex for these exact coordinates, creating it on first use;
            // try_emplace stores a placeholder 0 that is replaced at once, so a later equal point
            // gets the stored index and creates nothing.
            index_t unique_vertex( const Point< 3 >& point )
            {
                const auto [found, added] = unique_.try_emplace( point, 0 );
                if ( added )
                {
                    found->second = builder_.create_unique_vertex();
                }
                return found->second;
            }

            BRep brep_;
            BRepBuilder builder_ { brep_ };
            uuid block_;
            // Keyed by exact coordinates: points differing only by rounding get separate unique
            // vertices.
            std::map< Point< 3 >, index_t > unique_;
        };

        // Three points from the origin, a unit apart along `direction`.
        std::vector< Point< 3 > > straight_line( const Vector< 3 >& direction )
        {
            // For example, direction (1,0,0) gives (0,0,0), (1,0,0) and (2,0,0).
            return { Point< 3 > {}, Point< 3 > {} + direction,
                Point< 3 > {} + direction * 2. };
        }

        // The hexahedral mesh as the stage finds it: hexahedra already
        // there, and the blocks of each of their vertices.
        class HexesBeforeWells
        {
        public:
            // The attribute has the name compute_blocks_containing_vertices uses, but add_cube
            // fills it directly instead of computing it; extract_wells then passes it to the stage
            // as the blocks of existing vertices.
            HexesBeforeWells()
                : blocks_of_vertices_ {
                    hexes.mesh->vertex_attribute_manager()
                        .find_or_create_attribute< VariableAttribute >(
                            "Blocks containing vertices", BlockSet {},
                            { false, false, true } )
                }
            {
            }

            // An axis-aligned cube whose vertices carry `blocks`.
            void add_cube( const Point< 3 >& centre, double side,
                const std::vector< uuid >& blocks )
            {
                auto builder = HybridSolidBuilder< 3 >::create( *hexes.mesh );
                std::array< index_t, 8 > vertices {};
                for ( index_t k = 0; k < 8; ++k )
                {
                    // Bottom face turning about +z, top face above it.
                    const double x = ( k % 4 == 1 || k % 4 == 2 ) ? 0.5 : -0.5;
                    // k = 0 to 3 give (-,-), (+,-), (+,+), (-,+) in x and y, and k + 4 repeats the
                    // same corner one level up, so local vertices k and k + 4 share a vertical
                    // edge.
                    const double y = ( k % 4 >= 2 ) ? 0.5 : -0.5;
                    const double z = k >= 4 ? 0.5 : -0.5;
                    // Offsets are scaled by `side`: centre (3.5,3.5,3.5) with side 1 puts vertex 0
                    // at (3,3,3) and vertex 6 at (4,4,4).
                    vertices[k] = builder->create_point(
                        centre + Point< 3 > { { x, y, z } } * side );
                    // Every vertex of the cube carries all of the cube's blocks; with no blocks
                    // each vertex gets an empty set.
                    BlockSet set;
                    for ( const auto& block : blocks )
                    {
                        set.insert( block );
                    }
                    blocks_of_vertices_->set_value( vertices[k], set );
                }
                const auto hex = builder->create_hexahedron( vertices );
                // Records membership both ways, in the order given; a cube with no blocks records
                // nothing for its hexahedron here.
                for ( const auto& block : blocks )
                {
                    hexes.hex_blocks[hex].push_back( block );
                    hexes.block_hexes[block].push_back( hex );
                }
            }

            std::vector< index_t > extract_wells(
                const BRep& brep, const Metric< 3 >& metric )
            {
                std::vector< Point< 3 > > points;
                // The search is built from the vertices present before the call, so it covers only
                // cubes added beforehand and is empty when there are none.
                for ( index_t v = 0; v < hexes.mesh->nb_vertices(); ++v )
                {
                    points.push_back( hexes.mesh->point( v ) );
                }
                const NNSearch< 3 > search { std::move( points ) };
                // The returned indices are those of the new hexahedra.
                return detail::extract_well_hexes(
                    hexes, brep, metric, search, *blocks_of_vertices_ );
            }

            // The bottom (first four vertices) or top section of a
            // hexahedron.
            [[nodiscard]] Section section( index_t hex, bool top ) const
            {
                // Local vertices 0 to 3 form the bottom section and 4 to 7 the top, the layout
                // add_cube also uses.
                Section points;
                for ( local_index_t k = 0; k < 4; ++k )
                {
                    points[k] = hexes.mesh->point(
                        hexes.mesh->polyhedron_vertex( { hex,
                            static_cast< local_index_t >(
                                top ? k + 4 : k ) } ) );
                }
                return points;
            }

            Hexes hexes;

        private:
            std::shared_ptr< VariableAttribute< BlockSet > >
                blocks_of_vertices_;
        };

        void expect_near( const Point< 3 >& actual, const Point< 3 >& expected,
            const std::string& what )
        {
            for ( local_index_t i = 0; i < 3; ++i )
            {
                // Each coordinate is checked on its own, and both points are printed on failure.
                EXPECT_NEAR( actual.value( i ), expected.value( i ), TOLERANCE )
                    << what << ": " << actual.string() << " instead of "
                    << expected.string();
            }
        }

        Point< 3 > centre( const Section& section )
        {
            // A plain average of the four corners.
            return ( section[0] + section[1] + section[2] + section[3] ) / 4.;
        }

        // A rectangle about `expected_centre` with sides `side_u` (from
        // corner 0 to 1, and 3 to 2) and `side_v` (0 to 3, and 1 to 2).
        void expect_section( const Section& section,
            const Point< 3 >& expected_centre, const Vector< 3 >& side_u,
            const Vector< 3 >& side_v )
        {
            // Each pair of opposite sides is checked against the same vector, so the section must
            // be a parallelogram with exactly these sides in this corner order; the cases give
            // perpendicular sides, which makes it a rectangle.
            expect_near( centre( section ), expected_centre, "centre" );
            expect_near( section[1] - section[0], side_u, "side 0-1" );
            expect_near( section[2] - section[3], side_u, "side 3-2" );
            expect_near( section[3] - section[0], side_v, "side 0-3" );
            expect_near( section[2] - section[1], side_v, "side 1-2" );
        }
    } // namespace

    TEST( WellHexes, column_of_squares_along_the_box_diagonal_line )
    {
        // The line (0,0,0) - (1,1,1) - (2,2,2) from a box corner inward.
        const auto brep = build_box_with_internal_line_brep( 4 );
        // The first block of the box model, expected on the cube below and then on the wells.
        const auto& block = brep.blocks().begin()->id();
        HexesBeforeWells stage;
        // One existing cube, away from the line, becomes hexahedron 0, so the wells start at index
        // 1.
        stage.add_cube( Point< 3 > { { 3.5, 3.5, 3.5 } }, 1, { block } );
        // An isotropic size of 0.5 gives square sections with sides 0.5 long.
        const ConstantMetric< 3 > metric { 0.5 };

        const auto wells = stage.extract_wells( brep, metric );

        ASSERT_EQ( wells, ( std::vector< index_t > { 1, 2 } ) );
        const auto& mesh = *stage.hexes.mesh;
        // 8 cube vertices plus 4 for each of the 3 sections: consecutive wells share the section
        // between them instead of duplicating it.
        EXPECT_EQ( mesh.nb_vertices(), 8u + 12u );
        for ( local_index_t k = 0; k < 4; ++k )
        {
            // The top of well 1 must be the bottom of well 2 as the same vertex indices, not only
            // at the same positions.
            EXPECT_EQ( mesh.polyhedron_vertex( { 1, local_index_t( k + 4 ) } ),
                mesh.polyhedron_vertex( { 2, k } ) );
        }
        const auto t = Vector< 3 > { { 1, 1, 1 } }.normalize();
        const std::array< Section, 3 > sections { stage.section( 1, false ),
            stage.section( 1, true ), stage.section( 2, true ) };
        // Sections 0, 1 and 2 sit at the line points (0,0,0), (1,1,1) and (2,2,2).
        for ( index_t s = 0; s < 3; ++s )
        {
            SCOPED_TRACE( s );
            const auto& section = sections[s];
            expect_near(
                centre( section ), Point< 3 > { { 1, 1, 1 } } * s, "centre" );
            const Vector< 3 > side_u { section[0], section[1] };
            const Vector< 3 > side_v { section[0], section[3] };
            EXPECT_NEAR( side_u.length(), 0.5, TOLERANCE );
            EXPECT_NEAR( side_v.length(), 0.5, TOLERANCE );
            // Zero dot products make the sides perpendicular to each other and to the tangent t.
            EXPECT_NEAR( side_u.dot( side_v ), 0, TOLERANCE );
            EXPECT_NEAR( side_u.dot( t ), 0, TOLERANCE );
            EXPECT_NEAR( side_v.dot( t ), 0, TOLERANCE );
        }
        // Each section is the previous one moved along the line, corner by
        // corner: no hexahedron of the column is twisted.
        for ( index_t s = 1; s < 3; ++s )
        {
            for ( local_index_t k = 0; k < 4; ++k )
            {
                expect_near( sections[s][k] - sections[s - 1][k],
                    Point< 3 > { { 1, 1, 1 } }, "step" );
            }
        }
        for ( const auto hex : wells )
        {
            // A 0.5 by 0.5 square swept along a segment √3 long gives 0.25·√3 ≈ 0.433.
            EXPECT_NEAR( mesh.polyhedron_volume( hex ), 0.25 * std::sqrt( 3 ),
                TOLERANCE );
            // The nearest existing vertex is a cube vertex carrying `block`, so each well lies in
            // that block alone.
            EXPECT_EQ( stage.hexes.hex_blocks.at( hex ),
                ( absl::InlinedVector< uuid, 1 > { block } ) );
        }
        // The wells are appended after the cube's hexahedron 0.
        EXPECT_EQ( stage.hexes.block_hexes.at( block ),
            ( absl::InlinedVector< index_t, 1 > { 0, 1, 2 } ) );
    }

    TEST( WellHexes, bending_line_keeps_its_sections_untwisted )
    {
        // Along x, then turning to |t.x| < 0.9, where the auxiliary axis
        // changes: the second section's u must follow the first one's.
        LineModel model;
        const std::vector< Point< 3 > > points { Point< 3 > {},
            Point< 3 > { { 1, 0, 0 } }, Point< 3 > { { 1.5, 1, 0 } } };
        // With default edges the segments run along x, then along (0.5,1,0)/1.118, so t.x ≈ 0.447,
        // below the 0.9 the test comment mentions.
        model.add_line( points );
        // The corner at the first point gives the walk its start.
        model.add_corner( points.front() );
        // No existing cubes, so the search is empty.
        HexesBeforeWells stage;

        const auto wells
            = stage.extract_wells( model.brep(), ConstantMetric< 3 > { 0.5 } );

        ASSERT_EQ( wells.size(), 2u );
        const auto side_u = []( const Section& section )
        { return Vector< 3 > { section[0], section[1] }; };
        for ( const auto hex : wells )
        {
            SCOPED_TRACE( hex );
            // Sides are about 0.5 long, so an untwisted hexahedron gives a u·u' near 0.25; a
            // quarter turn gives 0 and a flip -0.25, and both fail the 0.2 bound.
            EXPECT_GT( side_u( stage.section( hex, false ) )
                           .dot( side_u( stage.section( hex, true ) ) ),
                0.2 );
            // The first well is 0.5·0.5·1 = 0.25; a bound of 0.2 rules out a flattened or
            // inside-out hexahedron.
            EXPECT_GT( stage.hexes.mesh->polyhedron_volume( hex ), 0.2 );
        }
    }

    TEST( WellHexes, section_axes_and_sides_follow_the_line_and_metric )
    {
        struct Case
        {
            std::string name;
            Vector< 3 > direction;
            std::array< double, 3 > axis_lengths;
            Vector< 3 > side_u;
            Vector< 3 > side_v;
        };
        // Along x the auxiliary axis is (0,1,0), so u = x × y = z; at 30°
        // from x it is (1,0,0), so u = t × x = -z.
        const std::vector< Case > cases {
            { "along x", Vector< 3 > { { 1, 0, 0 } }, { 0.5, 0.5, 0.5 },
                Vector< 3 > { { 0, 0, 0.5 } }, Vector< 3 > { { 0, -0.5, 0 } } },
            { "30 degrees from x", Vector< 3 > { { COS30, SIN30, 0 } },
                { 0.5, 0.5, 0.5 }, Vector< 3 > { { 0, 0, -0.5 } },
                Vector< 3 > { { -SIN30, COS30, 0 } } * 0.5 },
            { "along x, anisotropic", Vector< 3 > { { 1, 0, 0 } },
                { 1, 0.4, 0.7 }, Vector< 3 > { { 0, 0, 0.7 } },
                Vector< 3 > { { 0, -0.4, 0 } } },
        };
        for ( const auto& test : cases )
        {
            SCOPED_TRACE( test.name );
            LineModel model;
            const auto points = straight_line( test.direction );
            model.add_line( points );
            model.add_corner( points.front() );
            // With the identity frame, the axis lengths apply along x, y and z in turn, so in the
            // anisotropic case the side along z is 0.7 long and the side along y 0.4.
            const ConstantAnisotropicMetric< 3 > metric { Frame< 3 > {},
                test.axis_lengths };
            HexesBeforeWells stage;

            const auto wells = stage.extract_wells( model.brep(), metric );

            // No existing cubes, so the two wells are hexahedra 0 and 1, with 3 sections of 4
            // vertices.
            ASSERT_EQ( wells, ( std::vector< index_t > { 0, 1 } ) );
            EXPECT_EQ( stage.hexes.mesh->nb_vertices(), 12u );
            expect_section( stage.section( 0, false ), points[0], test.side_u,
                test.side_v );
            expect_section(
                stage.section( 0, true ), points[1], test.side_u, test.side_v );
            expect_section(
                stage.section( 1, true ), points[2], test.side_u, test.side_v );
            for ( const auto hex : wells )
            {
                // Segments are 1 long, so each volume is |u|·|v|: 0.25 in the isotropic cases and
                // 0.7·0.4 = 0.28 in the anisotropic one.
                EXPECT_NEAR( stage.hexes.mesh->polyhedron_volume( hex ),
                    test.side_u.length() * test.side_v.length(), TOLERANCE );
            }
        }
    }

    TEST( WellHexes, walk_starts_at_the_first_corner_and_never_turns_back )
    {
        // xs gives each line vertex's x by index, edges joins those indices, corner_xs adds
        // corners in that order, and expected_centres lists section centres along the walk.
        struct Case
        {
            std::string name;
            std::vector< double > xs;
            std::vector< std::array< index_t, 2 > > edges;
            std::vector< double > corner_xs;
            std::vector< double > expected_centres;
        };
        // In the first two cases vertex 0 is at x = 0, 1 at x = 2 and 2 at x = 1, so edges 0-2 and
        // 2-1 run x = 0, 1, 2 whichever is listed first; in the third, edges 2-0 and 0-1 run x =
        // 0, 1, 2, yet the expected centres 2, 1, 0 start from x = 2.
        const std::vector< Case > cases {
            // At x = 1 the first edge is the one arrived by.
            { "first edge arrived by", { 0, 2, 1 }, { { 0, 2 }, { 2, 1 } },
                { 0 }, { 0, 1, 2 } },
            { "first edge leads on", { 0, 2, 1 }, { { 2, 1 }, { 0, 2 } }, { 0 },
                { 0, 1, 2 } },
            // Vertex 0 is on no corner; vertex 1 is the first that is.
            { "start after vertex 0", { 1, 2, 0 }, { { 2, 0 }, { 0, 1 } },
                { 2, 0 }, { 2, 1, 0 } },
        };
        for ( const auto& test : cases )
        {
            SCOPED_TRACE( test.name );
            LineModel model;
            std::vector< Point< 3 > > points;
            for ( const auto x : test.xs )
            {
                points.push_back( Point< 3 > { { x, 0, 0 } } );
            }
            model.add_line( points, true, test.edges );
            for ( const auto x : test.corner_xs )
            {
                model.add_corner( Point< 3 > { { x, 0, 0 } } );
            }
            HexesBeforeWells stage;

            const auto wells = stage.extract_wells(
                model.brep(), ConstantMetric< 3 > { 0.5 } );

            // One hexahedron per segment, hence one fewer than section centres.
            ASSERT_EQ( wells.size(), test.expected_centres.size() - 1 );
            for ( index_t s = 0; s < test.expected_centres.size(); ++s )
            {
                // Centre 0 is the bottom of the first well and centre s the top of well s - 1, so
                // the centres are read in walk order.
                const auto section = s == 0
                    ? stage.section( wells[0], false )
                    : stage.section( wells[s - 1], true );
                expect_near( centre( section ),
                    Point< 3 > { { test.expected_centres[s], 0, 0 } },
                    "centre " + std::to_string( s ) );
            }
            for ( const auto hex : wells )
            {
                // 0.5 · 0.5 · 1 = 0.25 for each unit segment.
                EXPECT_NEAR( stage.hexes.mesh->polyhedron_volume( hex ), 0.25,
                    TOLERANCE );
            }
        }
    }

    TEST( WellHexes, lines_without_a_start_make_no_hexahedron )
    {
        struct Case
        {
            std::string name;
            std::vector< Point< 3 > > points;
            bool inside_block;
            std::optional< Point< 3 > > corner;
        };
        const auto line = straight_line( Vector< 3 > { { 1, 0, 0 } } );
        // Each case lacks one thing a walk needs: a corner on the line, an edge from the corner,
        // or a block around the line.
        const std::vector< Case > cases {
            { "no vertex on a corner", line, true, std::nullopt },
            { "corner on a vertex without edges", { Point< 3 > {} }, true,
                Point< 3 > {} },
            { "line inside no block", line, false, Point< 3 > {} },
        };
        for ( const auto& test : cases )
        {
            SCOPED_TRACE( test.name );
            LineModel model;
            model.add_line( test.points, test.inside_block );
            if ( test.corner )
            {
                model.add_corner( *test.corner );
            }
            HexesBeforeWells stage;
            // An existing cube lets the checks below tell that nothing was added to, or removed
            // from, a non-empty mesh.
            stage.add_cube( Point< 3 > { { 1, 1, 1 } }, 1, { model.block() } );

            const auto wells = stage.extract_wells(
                model.brep(), ConstantMetric< 3 > { 0.5 } );

            EXPECT_TRUE( wells.empty() );
            // The mesh keeps just the cube: 1 hexahedron, its 8 vertices and its one block entry.
            EXPECT_EQ( stage.hexes.mesh->nb_polyhedra(), 1u );
            EXPECT_EQ( stage.hexes.mesh->nb_vertices(), 8u );
            EXPECT_EQ( stage.hexes.hex_blocks.size(), 1u );
        }
    }

    TEST( WellHexes, blocks_come_from_the_nearest_hexahedral_vertex )
    {
        // Well barycentres at (0.5,0.5,0.5) and (1.5,1.5,1.5); a small cube
        // sits around each.
        const auto brep = build_box_with_internal_line_brep( 4 );
        const auto& line_block = brep.blocks().begin()->id();
        const uuid a;
        const uuid b;
        const uuid c;
        HexesBeforeWells stage;
        // The cube in `a` becomes hexahedron 0, and the cube in `b` and `c` becomes hexahedron 1.
        stage.add_cube( Point< 3 > { { 0.5, 0.5, 0.5 } }, 0.2, { a } );
        stage.add_cube( Point< 3 > { { 1.5, 1.5, 1.5 } }, 0.2, { b, c } );

        const auto wells
            = stage.extract_wells( brep, ConstantMetric< 3 > { 0.5 } );

        ASSERT_EQ( wells, ( std::vector< index_t > { 2, 3 } ) );
        const auto& hex_blocks = stage.hexes.hex_blocks;
        // Each well takes the whole block set of the cube around its barycentre, two blocks
        // included.
        EXPECT_EQ(
            hex_blocks.at( 2 ), ( absl::InlinedVector< uuid, 1 > { a } ) );
        EXPECT_EQ(
            hex_blocks.at( 3 ), ( absl::InlinedVector< uuid, 1 > { b, c } ) );
        const auto& block_hexes = stage.hexes.block_hexes;
        EXPECT_EQ( block_hexes.at( a ),
            ( absl::InlinedVector< index_t, 1 > { 0, 2 } ) );
        EXPECT_EQ( block_hexes.at( b ),
            ( absl::InlinedVector< index_t, 1 > { 1, 3 } ) );
        EXPECT_EQ( block_hexes.at( c ),
            ( absl::InlinedVector< index_t, 1 > { 1, 3 } ) );
        // When the nearest vertex has blocks, the line's own block is not used at all.
        EXPECT_FALSE( block_hexes.contains( line_block ) );
    }

    TEST( WellHexes, wells_join_their_line_block_when_no_vertex_knows_its_own )
    {
        const auto brep = build_box_with_internal_line_brep( 4 );
        const auto& line_block = brep.blocks().begin()->id();
        for ( const auto no_hexahedron_before : { true, false } )
        {
            SCOPED_TRACE( no_hexahedron_before );
            HexesBeforeWells stage;
            if ( !no_hexahedron_before )
            {
                // A cube whose vertices carry empty block sets, so the nearest existing vertex
                // offers no block.
                stage.add_cube( Point< 3 > { { 0.5, 0.5, 0.5 } }, 0.2, {} );
            }
            // With the cube present, it is hexahedron 0 and the wells start at 1.
            const index_t first = no_hexahedron_before ? 0 : 1;

            const auto wells
                = stage.extract_wells( brep, ConstantMetric< 3 > { 0.5 } );

            ASSERT_EQ( wells, ( std::vector< index_t > { first, first + 1 } ) );
            for ( const auto hex : wells )
            {
                // With no block from any vertex, each well falls back to the block containing its
                // line.
                EXPECT_EQ( stage.hexes.hex_blocks.at( hex ),
                    ( absl::InlinedVector< uuid, 1 > { line_block } ) );
            }
            EXPECT_EQ( stage.hexes.block_hexes.at( line_block ),
                ( absl::InlinedVector< index_t, 1 > { first, first + 1 } ) );
        }
    }

    TEST( WellHexes, sections_at_junctions_of_two_lines_face_the_walk )
    {
        // At each end of the z line another line meets it: the end sections
        // lie across the direction through the junction, (0,1,1), whichever
        // of the two lines the model lists first there.
        const auto line = straight_line( Vector< 3 > { { 0, 0, 1 } } );
        const std::vector< Point< 3 > > before { Point< 3 > { { 0, -1, 0 } },
            line.front() };
        const std::vector< Point< 3 > > after { line.back(),
            Point< 3 > { { 0, 1, 2 } } };
        // (0,1,1) = (0,0,1) - (0,-1,0) = (0,1,2) - (0,0,1): the step from the point before each
        // junction to the point after it.
        const auto junction = Vector< 3 > { { 0, 1, 1 } }.normalize();
        for ( const auto others_first : { true, false } )
        {
            SCOPED_TRACE( others_first );
            LineModel model;
            if ( others_first )
            {
                // These lines lie outside the block, so only the z line yields wells, yet both
                // still meet it at its ends.
                model.add_line( before, false );
                model.add_line( after, false );
            }
            model.add_line( line );
            if ( !others_first )
            {
                model.add_line( before, false );
                model.add_line( after, false );
            }
            model.add_corner( line.front() );
            HexesBeforeWells stage;

            const auto wells = stage.extract_wells(
                model.brep(), ConstantMetric< 3 > { 0.5 } );

            ASSERT_EQ( wells.size(), 2u );
            for ( const auto& section :
                { stage.section( 0, false ), stage.section( 1, true ) } )
            {
                const Vector< 3 > side_u { section[0], section[1] };
                const Vector< 3 > side_v { section[0], section[3] };
                EXPECT_NEAR( side_u.dot( junction ), 0, TOLERANCE );
                EXPECT_NEAR( side_v.dot( junction ), 0, TOLERANCE );
                // Turning counter-clockwise about the walk, not mirrored.
                EXPECT_GT( side_u.cross( side_v ).value( 2 ), 0 );
            }
            for ( const auto hex : wells )
            {
                // Positive volumes confirm that neither end section turns a well inside out.
                EXPECT_GT( stage.hexes.mesh->polyhedron_volume( hex ), 0 );
            }
        }
    }

    TEST( WellHexes, a_closed_line_ends_on_its_return_to_the_start )
    {
        LineModel model;
        const std::vector< Point< 3 > > square { Point< 3 > {},
            Point< 3 > { { 1, 0, 0 } }, Point< 3 > { { 1, 1, 0 } },
            Point< 3 > { { 0, 1, 0 } } };
        // The explicit edge 3-0 closes the square, so vertex 0 has two edges and the walk can come
        // back to it.
        model.add_line(
            square, true, { { 0, 1 }, { 1, 2 }, { 2, 3 }, { 3, 0 } } );
        model.add_corner( square.front() );
        HexesBeforeWells stage;

        const auto wells
            = stage.extract_wells( model.brep(), ConstantMetric< 3 > { 0.5 } );

        // One well per edge and no more: the walk stops on reaching its start instead of going
        // round again.
        ASSERT_EQ( wells.size(), 4u );
        expect_near(
            centre( stage.section( wells.back(), true ) ), square[0], "end" );
    }
} // namespace quarn
