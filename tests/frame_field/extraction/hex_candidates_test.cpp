/*
 * Tests the stage that turns a parameterized frame field into candidate hexahedra, one per unit
 * cell of parameter space per seed tetrahedron. ParameterizedModel owns a box model and its frame
 * field, and creates the two attributes that extraction reads: parametric corners per tetrahedron
 * and a singular flag per facet. Tests call set_charts, set_corners or mark_singular first, then
 * extract or locate, since both read the attributes' current values. Helpers read each
 * hexahedron's eight corners back and count hexahedra per cell, keyed by the cell's rounded
 * doubled centre, so results can be compared whatever order or rounding the extraction produces.
 */
#include "extraction/hex_candidates.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include <corvane/basic/corvane_exception.hpp>
#include <corvane/geometry/distance.hpp>
#include <corvane/geometry/point_point_distance.hpp>
#include <corvane/model/brep_primitives.hpp>
#include <quarn/numerics/frame_field/numerics_frame_field_library.hpp>

#include "extraction/cell_geometry.hpp"
#include "parameterization/frame_field_parameterization_impl.hpp"

namespace
{
    using namespace quarn;

    using CellCorners = std::array< Point< 3 >, 8 >;

    // Shared bound for point distances, tetrahedron containment and the cube bounds in in_cube.
    constexpr double TOLERANCE { 1e-9 };

    Point< 3 > point( double x, double y, double z )
    {
        return Point< 3 > { { x, y, z } };
    }

    // Hexahedron vertex order, from its definition: the bottom face
    // counter-clockwise seen from above, starting at the lowest corner, then
    // the top face in the same order.
    CellCorners expected_corners( const Point< 3 >& center )
    {
        // Offsets of a face's four corners from the centre, in the vertex order the hexahedron
        // expects.
        constexpr std::array< std::array< double, 2 >, 4 > AROUND_A_FACE { {
            { -0.5, -0.5 },
            { 0.5, -0.5 },
            { 0.5, 0.5 },
            { -0.5, 0.5 },
        } };
        CellCorners corners;
        // Face 0 is the bottom at z - 0.5 and face 1 the top; for centre (0.5, 0.5, 0.5), corner 0
        // is (0, 0, 0), corner 2 is (1, 1, 0) and corner 4 is (0, 0, 1).
        for ( const local_index_t face : { 0, 1 } )
        {
            const double height = face == 0 ? -0.5 : 0.5;
            for ( local_index_t k = 0; k < 4; k++ )
            {
                corners[4 * face + k] = center
                    + point( AROUND_A_FACE[k][0], AROUND_A_FACE[k][1], height );
            }
        }
        return corners;
    }

    void expect_near( const Point< 3 >& actual, const Point< 3 >& expected )
    {
        // Prints both points so a failure shows which corner drifted and by how much.
        EXPECT_LE( point_point_distance( actual, expected ), TOLERANCE )
            << actual.string() << " instead of " << expected.string();
    }

    // A frame field on a box model with the two attributes its
    // parameterization leaves, filled here by hand: a tetrahedron's
    // parametric corners are the world points of its vertices seen through
    // a chart chosen per tetrahedron.
    class ParameterizedModel
    {
    public:
        using Chart = std::function< Point< 3 >( index_t, const Point< 3 >& ) >;

        // brep_ is declared before frame_field_, so it is built first and the frame field is built
        // on the stored model rather than on the moved-from argument.
        explicit ParameterizedModel( BRep brep )
            : brep_ { std::move( brep ) }
            , frame_field_ { brep_ }
        {
            // Facets must exist before the facet attribute for singularities can be created on
            // them.
            solid().enable_facets();
            corners_ = solid()
                           .polyhedron_attribute_manager()
                           .find_or_create_attribute< VariableAttribute,
                               TetrahedronCorners >(
                               PARAMETERIZATION_CORNERS_ATTRIBUTE,
                               TetrahedronCorners {}, { false, false, true } );
            singularities_
                = solid()
                      .facets()
                      .facet_attribute_manager()
                      .find_or_create_attribute< VariableAttribute, bool >(
                          PARAMETERIZATION_SINGULARITIES_ATTRIBUTE, false,
                          { false, false, true } );
            // The default chart is the identity: each unit cell of parameter space is then a unit
            // cube of the world.
            set_charts(
                []( index_t, const Point< 3 >& world ) { return world; } );
        }

        [[nodiscard]] const TetrahedralSolid< 3 >& solid() const
        {
            return frame_field_.solid();
        }

        [[nodiscard]] const uuid& block_of( index_t tetrahedron ) const
        {
            return frame_field_.block_element( tetrahedron ).block_id;
        }

        void set_charts( const Chart& chart )
        {
            // Overwrites every tetrahedron's corners, so corners set earlier through set_corners
            // are lost; the chart gets the tetrahedron index so charts can differ between
            // tetrahedra.
            for ( index_t t = 0; t < solid().nb_polyhedra(); t++ )
            {
                TetrahedronCorners parametric;
                for ( local_index_t k = 0; k < 4; k++ )
                {
                    parametric[k] = chart( t,
                        solid().point(
                            solid().polyhedron_vertex( { t, k } ) ) );
                }
                corners_->set_value( t, parametric );
            }
        }

        // Sets one tetrahedron's parametric corners directly, for shapes no chart of the world
        // points gives, such as a collapsed tetrahedron.
        void set_corners(
            index_t tetrahedron, const TetrahedronCorners& parametric )
        {
            corners_->set_value( tetrahedron, parametric );
        }

        void mark_singular( index_t facet )
        {
            singularities_->set_value( facet, true );
        }

        [[nodiscard]] Hexes extract() const
        {
            return detail::extract_hex_candidates(
                frame_field_, *corners_, *singularities_ );
        }

        [[nodiscard]] std::optional< CellCorners > locate(
            index_t seed, const Point< 3 >& cell_center ) const
        {
            // The seed's own block is passed, so corners are searched as seen from that block.
            return detail::locate_cell_corners( frame_field_, *corners_,
                *singularities_, seed, block_of( seed ), cell_center );
        }

        // The first tetrahedron holding the world point.
        [[nodiscard]] index_t tetrahedron_containing(
            const Point< 3 >& world ) const
        {
            // Linear scan in index order; a point on a shared facet yields the lowest-index
            // tetrahedron. On no match the failure is non-fatal and NO_ID is returned.
            for ( index_t t = 0; t < solid().nb_polyhedra(); t++ )
            {
                if ( point_tetrahedron_distance(
                         world, solid().tetrahedron( t ) )
                    <= TOLERANCE )
                {
                    return t;
                }
            }
            ADD_FAILURE() << "No tetrahedron holds " << world.string();
            return NO_ID;
        }

        // The first facet whose vertices' points satisfy the predicate.
        template < typename Predicate >
        [[nodiscard]] index_t facet_where( Predicate predicate ) const
        {
            // The predicate gets the facet's vertex points in the facet's own order.
            const auto& facets = solid().facets();
            for ( index_t f = 0; f < facets.nb_facets(); f++ )
            {
                std::vector< Point< 3 > > points;
                for ( const auto vertex : facets.facet_vertices( f ) )
                {
                    points.push_back( solid().point( vertex ) );
                }
                if ( predicate( points ) )
                {
                    return f;
                }
            }
            ADD_FAILURE() << "No facet found";
            return NO_ID;
        }

    private:
        BRep brep_;
        FrameField frame_field_;
        std::shared_ptr< VariableAttribute< TetrahedronCorners > > corners_;
        std::shared_ptr< VariableAttribute< bool > > singularities_;
    };

    // Corners are read in each hexahedron's local vertex order, so callers can compare them with
    // expected_corners position by position.
    std::vector< CellCorners > hexahedron_corners( const Hexes& hexes )
    {
        const auto& mesh = *hexes.mesh;
        std::vector< CellCorners > result;
        for ( index_t h = 0; h < mesh.nb_polyhedra(); h++ )
        {
            CellCorners corners;
            for ( local_index_t i = 0; i < 8; i++ )
            {
                corners[i] = mesh.point( mesh.polyhedron_vertex( { h, i } ) );
            }
            result.push_back( corners );
        }
        return result;
    }

    Point< 3 > cell_center( const CellCorners& corners )
    {
        Point< 3 > sum;
        for ( const auto& corner : corners )
        {
            sum += corner;
        }
        return sum / 8.;
    }

    // How many hexahedra each cell got, cells keyed by their rounded centre.
    std::map< std::array< long, 3 >, index_t > hexahedra_per_cell(
        const Hexes& hexes )
    {
        // Cell centres sit on half-integers, so doubling makes them odd integers and rounding
        // absorbs small errors: centre (0.5, 1.5, 2.5) gets the key {1, 3, 5}.
        std::map< std::array< long, 3 >, index_t > counts;
        for ( const auto& corners : hexahedron_corners( hexes ) )
        {
            const auto center = cell_center( corners );
            counts[{ std::lround( 2 * center.value( 0 ) ),
                std::lround( 2 * center.value( 1 ) ),
                std::lround( 2 * center.value( 2 ) ) }]++;
        }
        return counts;
    }

    index_t count_of( const std::map< std::array< long, 3 >, index_t >& counts,
        const Point< 3 >& center )
    {
        // Same key as hexahedra_per_cell; a cell without hexahedra counts 0.
        const auto found = counts.find( { std::lround( 2 * center.value( 0 ) ),
            std::lround( 2 * center.value( 1 ) ),
            std::lround( 2 * center.value( 2 ) ) } );
        return found == counts.end() ? 0 : found->second;
    }

    // The rotation (a signed axis permutation of determinant +1) and the
    // integer shift a tetrahedron's chart differs by, varied from one
    // tetrahedron to the next as the frames of real models make them.
    Point< 3 > rotated_and_shifted(
        index_t tetrahedron, const Point< 3 >& world )
    {
        // Built once: walks the 6 axis permutations and the 8 sign patterns, keeping the pairs
        // whose permutation parity times sign product is +1, i.e. the 24 rotations. For axes {1,
        // 0, 2}, one inversion gives parity -1, so an odd number of minus signs is kept.
        static const auto rotations = []
        {
            std::vector< std::pair< std::array< local_index_t, 3 >,
                std::array< int, 3 > > >
                result;
            std::array< local_index_t, 3 > axes { 0, 1, 2 };
            do
            {
                int inversions { 0 };
                for ( local_index_t i = 0; i < 3; i++ )
                {
                    for ( local_index_t j = i + 1; j < 3; j++ )
                    {
                        inversions += axes[i] > axes[j] ? 1 : 0;
                    }
                }
                // Parity is +1 for an even count of inversions, -1 for an odd count.
                const int parity = inversions % 2 == 0 ? 1 : -1;
                for ( int signs = 0; signs < 8; signs++ )
                {
                    const std::array< int, 3 > sign { signs & 1 ? -1 : 1,
                        signs & 2 ? -1 : 1, signs & 4 ? -1 : 1 };
                    if ( parity * sign[0] * sign[1] * sign[2] == 1 )
                    {
                        result.push_back( { axes, sign } );
                    }
                }
            } while ( std::next_permutation( axes.begin(), axes.end() ) );
            return result;
        }();
        // 7 and 24 share no factor, so successive tetrahedra step through all 24 rotations;
        // tetrahedron 0 takes rotation 3, tetrahedron 1 takes rotation 10.
        const auto& [axes, sign] = rotations[( 7 * tetrahedron + 3 ) % 24];
        // Shifts are integers, in [-2, 2], [-3, 3] and [-1, 1], so the cell lattice maps onto
        // itself; tetrahedron 1 gets (-1, 0, 0).
        const std::array< double, 3 > shift { double( tetrahedron % 5 ) - 2,
            double( 3 * tetrahedron % 7 ) - 3, double( tetrahedron % 3 ) - 1 };
        Point< 3 > result;
        for ( local_index_t k = 0; k < 3; k++ )
        {
            // Component k of the chart is world axis axes[k], signed, plus the shift.
            result.set_value( k, sign[k] * world.value( axes[k] ) + shift[k] );
        }
        return result;
    }

    class HexCandidatesTest : public ::testing::Test
    {
    protected:
        static void SetUpTestSuite()
        {
            NumericsFrameFieldLibrary::initialize();
        }
    };

    TEST_F( HexCandidatesTest, BoxGivesEveryUnitCellOncePerSeedNearItsCentre )
    {
        constexpr index_t n { 3 };
        const ParameterizedModel model { build_box_brep( n ) };
        const auto& solid = model.solid();

        // Seeds in order: every tetrahedron within 0.05 of a cell centre.
        std::vector< Point< 3 > > expected_centers;
        // Tetrahedra outermost, then x, y and z, reproduces the order in which extraction is
        // expected to emit hexahedra; 0.05 is the candidate distance the centre test below
        // brackets between 0.04 and 0.06.
        for ( index_t t = 0; t < solid.nb_polyhedra(); t++ )
        {
            for ( index_t x = 0; x < n; x++ )
            {
                for ( index_t y = 0; y < n; y++ )
                {
                    for ( index_t z = 0; z < n; z++ )
                    {
                        const auto center = point( x + 0.5, y + 0.5, z + 0.5 );
                        if ( point_tetrahedron_distance(
                                 center, solid.tetrahedron( t ) )
                            <= 0.05 )
                        {
                            expected_centers.push_back( center );
                        }
                    }
                }
            }
        }

        const auto hexes = model.extract();
        const auto& mesh = *hexes.mesh;
        ASSERT_EQ( mesh.nb_polyhedra(), expected_centers.size() );
        // Hexahedra share no vertices: each gets eight of its own, numbered 8h + i as checked
        // below.
        EXPECT_EQ( mesh.nb_vertices(), 8 * mesh.nb_polyhedra() );
        const auto all_corners = hexahedron_corners( hexes );
        for ( index_t h = 0; h < mesh.nb_polyhedra(); h++ )
        {
            EXPECT_EQ( mesh.polyhedron_type( h ), PolyhedronType::hexahedron );
            const auto expected = expected_corners( expected_centers[h] );
            for ( local_index_t i = 0; i < 8; i++ )
            {
                EXPECT_EQ( mesh.polyhedron_vertex( { h, i } ), 8 * h + i );
                expect_near( all_corners[h][i], expected[i] );
            }
        }

        const auto counts = hexahedra_per_cell( hexes );
        EXPECT_EQ( counts.size(), n * n * n );
        for ( const auto& [cell, count] : counts )
        {
            // Every cell centre of this box lies on facets shared by tetrahedra, so at least two
            // seeds reach it.
            EXPECT_GE( count, 2 ) << "a cell centre lies on shared facets";
        }

        const auto& block = model.block_of( 0 );
        ASSERT_EQ( hexes.hex_blocks.size(), mesh.nb_polyhedra() );
        for ( index_t h = 0; h < mesh.nb_polyhedra(); h++ )
        {
            ASSERT_EQ( hexes.hex_blocks.at( h ).size(), 1 );
            EXPECT_EQ( hexes.hex_blocks.at( h ).front(), block );
        }
        // The box has one block, holding every hexahedron in creation order.
        ASSERT_EQ( hexes.block_hexes.size(), 1 );
        const auto& block_hexes = hexes.block_hexes.at( block );
        ASSERT_EQ( block_hexes.size(), mesh.nb_polyhedra() );
        for ( index_t h = 0; h < block_hexes.size(); h++ )
        {
            EXPECT_EQ( block_hexes[h], h );
        }
    }

    TEST_F( HexCandidatesTest,
        ChartsDifferingByRotationAndShiftGiveTheSameHexahedra )
    {
        ParameterizedModel model { build_box_brep( 3 ) };
        // The identity charts give the reference hexahedra.
        const auto reference = hexahedron_corners( model.extract() );

        model.set_charts( rotated_and_shifted );
        const auto unfolded = hexahedron_corners( model.extract() );

        // A seed's chart may turn the cell, so its corners come in another
        // order: compare them as sets.
        const auto sorted = []( CellCorners corners )
        {
            for ( auto& corner : corners )
            {
                // Rounding to 1e-6 before sorting keeps tiny floating differences from reordering
                // equal corners.
                corner = point( std::round( corner.value( 0 ) * 1e6 ) / 1e6,
                    std::round( corner.value( 1 ) * 1e6 ) / 1e6,
                    std::round( corner.value( 2 ) * 1e6 ) / 1e6 );
            }
            std::sort( corners.begin(), corners.end() );
            return corners;
        };
        ASSERT_FALSE( reference.empty() );
        ASSERT_EQ( unfolded.size(), reference.size() );
        // Hexahedra are matched by index, so the rotated charts must also keep which seeds give
        // which cells, and in what order.
        for ( index_t h = 0; h < reference.size(); h++ )
        {
            EXPECT_EQ( sorted( unfolded[h] ), sorted( reference[h] ) )
                << "hexahedron " << h;
        }
    }

    struct CenterCase
    {
        const char* name;
        TetrahedronCorners parametric;
        std::vector< Point< 3 > > centers;
    };

    TEST_F( HexCandidatesTest, CellCentresCloseToTheImageAreCandidates )
    {
        // The facet x = a faces the centre (0.5, 0.5, 0.5) from a - 0.5 away.
        const auto facing = []( double a )
        {
            // Three corners lie on the plane x = a and the fourth at x = 0.9, so the centre is a -
            // 0.5 from the tetrahedron: 0.54 puts it 0.04 away and 0.56 puts it 0.06 away.
            return TetrahedronCorners { point( a, 0.2, 0.2 ),
                point( a, 0.9, 0.2 ), point( a, 0.2, 0.9 ),
                point( 0.9, 0.4, 0.4 ) };
        };
        // Holds the centres (0.5, 0.5, 0.5), (0.5, 0.5, 1.5) and
        // (1.5, 0.5, 0.5); the next centres are 0.16 away.
        const TetrahedronCorners spanning { point( 0, 0, 0 ),
            point( 3.6, 0, 0 ), point( 0, 1.8, 0 ), point( 0, 0, 3.6 ) };
        // An integer shift keeps the lattice, moving the spanning case's centres to negative
        // coordinates such as (-6.5, -2.5, -4.5).
        const auto shift = point( -7, -3, -5 );
        auto shifted = spanning;
        for ( auto& corner : shifted )
        {
            corner += shift;
        }
        // Expected centres are listed in order of x, then y, then z, and the comparison is by
        // position, so the order is checked too.
        const std::vector< CenterCase > cases {
            { "0.04 away", facing( 0.54 ), { point( 0.5, 0.5, 0.5 ) } },
            { "0.06 away", facing( 0.56 ), {} },
            { "inside a cell, off its centre",
                { point( 0.1, 0.1, 0.1 ), point( 0.3, 0.1, 0.1 ),
                    point( 0.1, 0.3, 0.1 ), point( 0.1, 0.1, 0.3 ) },
                {} },
            { "several cells, x first", spanning,
                { point( 0.5, 0.5, 0.5 ), point( 0.5, 0.5, 1.5 ),
                    point( 1.5, 0.5, 0.5 ) } },
            { "below zero", shifted,
                { point( 0.5, 0.5, 0.5 ) + shift,
                    point( 0.5, 0.5, 1.5 ) + shift,
                    point( 1.5, 0.5, 0.5 ) + shift } },
        };
        for ( const auto& test_case : cases )
        {
            SCOPED_TRACE( test_case.name );
            const auto centers
                = detail::candidate_cell_centers( test_case.parametric );
            ASSERT_EQ( centers.size(), test_case.centers.size() );
            for ( index_t c = 0; c < centers.size(); c++ )
            {
                // Exact equality holds because centres are half-integers, which doubles represent
                // exactly.
                EXPECT_EQ( centers[c], test_case.centers[c] );
            }
        }
    }

    TEST_F( HexCandidatesTest, CellRangesThatWouldNotEndAreRefused )
    {
        // Each case would make an unbounded or huge cell range: a NaN coordinate, an infinite one,
        // a coordinate of 1e17 where doubles are spaced further apart than 1, and an edge of 100,
        // which spans 100^3 cells.
        const auto nan = std::nan( "" );
        const auto inf = std::numeric_limits< double >::infinity();
        const auto unit = []( const Point< 3 >& origin, double edge )
        {
            return TetrahedronCorners { origin, origin + point( edge, 0, 0 ),
                origin + point( 0, edge, 0 ), origin + point( 0, 0, edge ) };
        };
        const std::vector< std::pair< const char*, TetrahedronCorners > >
            cases {
                { "not a number", unit( point( nan, 0, 0 ), 1 ) },
                { "infinite", unit( point( 0, 0, -inf ), 1 ) },
                { "beyond a step of 1", unit( point( 0, 1e17, 0 ), 1 ) },
                { "a million cells", unit( point( 0, 0, 0 ), 100 ) },
            };
        for ( const auto& [name, parametric] : cases )
        {
            SCOPED_TRACE( name );
            EXPECT_THROW( static_cast< void >(
                              detail::candidate_cell_centers( parametric ) ),
                CorvaneException );
        }
        // The whole stage stops on it too, rather than running on.
        ParameterizedModel model { build_box_brep( 2 ) };
        // Scaling the world by 1e6 gives each tetrahedron a huge parametric range, so the full
        // extraction must throw as well.
        model.set_charts(
            []( index_t, const Point< 3 >& world ) { return world * 1e6; } );
        EXPECT_THROW(
            static_cast< void >( model.extract() ), CorvaneException );
    }

    TEST_F( HexCandidatesTest, CellCornersCloseToTheSolidAreFound )
    {
        // Charts shifted along x by d: the cell of centre (0.5, 0.5, 0.5)
        // sticks out of the box by d, its corners then extrapolated.
        for ( const auto& [d, found] :
            { std::pair { 0.04, true }, std::pair { 0.06, false } } )
        {
            // The chart adds d along x, so parametric centre (0.5, 0.5, 0.5) lands at world x =
            // 0.5 - d and the cell spans x from -d to 1 - d, its lower corners d outside the box:
            // 0.04 is accepted and 0.06 refused.
            SCOPED_TRACE( d );
            ParameterizedModel model { build_box_brep( 2 ) };
            const auto shift = point( d, 0, 0 );
            model.set_charts( [shift]( index_t, const Point< 3 >& world )
                { return world + shift; } );
            const auto world_center = point( 0.5 - d, 0.5, 0.5 );
            // Seeding from the tetrahedron that holds the world centre.
            const auto corners
                = model.locate( model.tetrahedron_containing( world_center ),
                    point( 0.5, 0.5, 0.5 ) );
            ASSERT_EQ( corners.has_value(), found );
            if ( found )
            {
                const auto expected = expected_corners( world_center );
                for ( local_index_t i = 0; i < 8; i++ )
                {
                    expect_near( corners.value()[i], expected[i] );
                }
            }
        }
    }

    TEST_F( HexCandidatesTest, CellsCrossingABlockBoundaryAreDropped )
    {
        // Two blocks [0, 2]^3 and [2, 4] x [0, 2]^2; charts shifted by half
        // a cell along x put cell centres at world x = 1, 2, 3, and the
        // cell around x = 2 has corners in both blocks only.
        ParameterizedModel model { build_two_boxes_brep( 2 ) };
        // A half-cell shift maps parametric half-integer centres to integer world x; the cells
        // centred at x = 1 and x = 3 stay inside one block, while the one at x = 2 spans 1.5 to
        // 2.5 across both.
        model.set_charts( []( index_t, const Point< 3 >& world )
            { return world + point( 0.5, 0, 0 ); } );
        const auto hexes = model.extract();

        const auto counts = hexahedra_per_cell( hexes );
        std::vector< std::array< long, 3 > > cells;
        for ( const auto& [cell, count] : counts )
        {
            cells.push_back( cell );
        }
        // Keys 2 and 6 are centres at x = 1 and x = 3; keys 1 and 3 are 0.5 and 1.5 along y and z.
        // No key 4, so the cell at x = 2 is absent.
        const std::vector< std::array< long, 3 > > expected { { 2, 1, 1 },
            { 2, 1, 3 }, { 2, 3, 1 }, { 2, 3, 3 }, { 6, 1, 1 }, { 6, 1, 3 },
            { 6, 3, 1 }, { 6, 3, 3 } };
        EXPECT_EQ( cells, expected );

        const auto corners = hexahedron_corners( hexes );
        const auto first_block = model.block_of( 0 );
        const auto last_block
            = model.block_of( model.solid().nb_polyhedra() - 1 );
        ASSERT_NE( first_block, last_block );
        for ( index_t h = 0; h < corners.size(); h++ )
        {
            // The expected block follows from the centre's side of the plane x = 2.
            const auto& block = cell_center( corners[h] ).value( 0 ) < 2
                ? first_block
                : last_block;
            ASSERT_EQ( hexes.hex_blocks.at( h ).size(), 1 );
            EXPECT_EQ( hexes.hex_blocks.at( h ).front(), block );
            const auto& listed = hexes.block_hexes.at( block );
            EXPECT_NE(
                std::find( listed.begin(), listed.end(), h ), listed.end() );
        }
        // With each hexahedron found in its block's list, equal totals mean none is listed twice.
        EXPECT_EQ( hexes.block_hexes.at( first_block ).size()
                + hexes.block_hexes.at( last_block ).size(),
            corners.size() );

        // From a seed of the first block, the straddling cell misses the
        // corners at x = 2.5 while its neighbour is complete.
        const auto seed
            = model.tetrahedron_containing( point( 1.9, 0.5, 0.5 ) );
        EXPECT_EQ( model.block_of( seed ), first_block );
        // Parametric centre 2.5 maps to world x = 2, the straddling cell; 1.5 maps to x = 1,
        // wholly in the first block.
        EXPECT_FALSE( model.locate( seed, point( 2.5, 0.5, 0.5 ) ) );
        EXPECT_TRUE( model.locate( seed, point( 1.5, 0.5, 0.5 ) ) );
    }

    // Whether all the points are in the closed cube [low, low + 1]^3.
    bool in_cube( const std::vector< Point< 3 > >& points, double low )
    {
        // Closed bounds widened by TOLERANCE, so vertices on the cube's faces count as inside.
        return std::all_of( points.begin(), points.end(),
            [low]( const Point< 3 >& p )
            {
                return std::all_of( p.values().begin(), p.values().end(),
                    [low]( double v ) {
                        return v >= low - TOLERANCE && v <= low + 1 + TOLERANCE;
                    } );
            } );
    }

    bool has_point(
        const std::vector< Point< 3 > >& points, const Point< 3 >& p )
    {
        return std::any_of( points.begin(), points.end(),
            [&p]( const Point< 3 >& q )
            { return point_point_distance( p, q ) <= TOLERANCE; } );
    }

    // A facet inside the cube [1, 2]^3 through its corner (1, 1, 1): the
    // tetrahedra of the corner cell [0, 1]^3 stay regular, but its walk goes
    // round the vertex (1, 1, 1) and meets the singular tetrahedra.
    void mark_singular_facet_through_1_1_1( ParameterizedModel& model )
    {
        // Picks a facet with every vertex in [1, 2]^3, one at (1, 1, 1), and a centroid on no face
        // of the cube, so it lies inside the cube rather than on its boundary.
        model.mark_singular( model.facet_where(
            []( const std::vector< Point< 3 > >& points )
            {
                // Only the first three points are used: facets of the tetrahedral solid are
                // triangles.
                const auto middle = ( points[0] + points[1] + points[2] ) / 3.;
                return in_cube( points, 1 )
                    && has_point( points, point( 1, 1, 1 ) )
                    && !std::any_of( middle.values().begin(),
                        middle.values().end(),
                        []( double v ) {
                            return std::fabs( v - 1 ) < TOLERANCE
                                || std::fabs( v - 2 ) < TOLERANCE;
                        } );
            } ) );
    }

    TEST_F( HexCandidatesTest, CellsBesideASingularFacetAreKeptWhenValid )
    {
        ParameterizedModel model { build_box_brep( 4 ) };
        const auto before = hexahedra_per_cell( model.extract() );
        mark_singular_facet_through_1_1_1( model );
        const auto after = hexahedra_per_cell( model.extract() );

        const auto corner_cell = point( 0.5, 0.5, 0.5 );
        // The corner cell's walk meets the singular tetrahedra, yet its hexahedra are kept and
        // their count stays the same.
        EXPECT_EQ( count_of( after, corner_cell ), count_of( before, corner_cell ) );
        const auto seed = model.tetrahedron_containing( corner_cell );
        const auto located = model.locate( seed, corner_cell );
        ASSERT_TRUE( located );
        const auto expected = expected_corners( corner_cell );
        for ( local_index_t i = 0; i < 8; i++ )
        {
            expect_near( ( *located )[i], expected[i] );
        }
        // Cells whose walks stay away from the cube are untouched.
        const auto far_cell = point( 3.5, 3.5, 3.5 );
        EXPECT_GT( count_of( before, far_cell ), 0 );
        EXPECT_EQ( count_of( after, far_cell ), count_of( before, far_cell ) );
    }

    TEST_F( HexCandidatesTest, CellsBesideASingularFacetAreDroppedWhenInverted )
    {
        // A mirrored chart: each cell comes out inside out in the world.
        ParameterizedModel model { build_box_brep( 4 ) };
        // Mirroring x reverses orientation; parametric centre (-0.5, 0.5, 0.5) is then the world
        // cell centred at (0.5, 0.5, 0.5).
        model.set_charts( []( index_t, const Point< 3 >& world )
            { return point( -world.value( 0 ), world.value( 1 ),
                  world.value( 2 ) ); } );
        mark_singular_facet_through_1_1_1( model );
        const auto corner_cell = point( -0.5, 0.5, 0.5 );
        const auto seed
            = model.tetrahedron_containing( point( 0.5, 0.5, 0.5 ) );
        EXPECT_FALSE( model.locate( seed, corner_cell ) );
        // Counts are keyed by world centres, hence the world point here and the parametric one
        // passed to locate.
        EXPECT_EQ( count_of( hexahedra_per_cell( model.extract() ),
                       point( 0.5, 0.5, 0.5 ) ),
            0 );
    }

    TEST_F( HexCandidatesTest, NoRegularTetrahedronGivesNoHexahedron )
    {
        ParameterizedModel model { build_box_brep( 2 ) };
        // With every facet singular, no tetrahedron is regular, so extraction must give an empty
        // mesh and empty block maps.
        for ( index_t f = 0; f < model.solid().facets().nb_facets(); f++ )
        {
            model.mark_singular( f );
        }
        const auto hexes = model.extract();
        EXPECT_EQ( hexes.mesh->nb_polyhedra(), 0 );
        EXPECT_EQ( hexes.mesh->nb_vertices(), 0 );
        EXPECT_TRUE( hexes.hex_blocks.empty() );
        EXPECT_TRUE( hexes.block_hexes.empty() );
    }

    TEST_F( HexCandidatesTest,
        DegenerateParametricTetrahedronDropsOnlyCellsReachingIt )
    {
        ParameterizedModel model { build_box_brep( 4 ) };
        const auto before = hexahedra_per_cell( model.extract() );

        // One tetrahedron of the cube [1, 2]^3 collapsed to the cube's
        // centre: unfolding into it, or out of it, meets triangles without
        // area.
        const auto center = point( 1.5, 1.5, 1.5 );
        const auto collapsed = model.tetrahedron_containing( center );
        // All four corners at one point give a parametric tetrahedron with no volume and faces
        // with no area.
        model.set_corners(
            collapsed, TetrahedronCorners { center, center, center, center } );
        std::optional< Hexes > hexes;
        // Extraction must drop the affected cells rather than throw.
        ASSERT_NO_THROW( hexes = model.extract() );
        const auto after = hexahedra_per_cell( *hexes );

        EXPECT_GT( count_of( before, center ), 0 );
        EXPECT_EQ( count_of( after, center ), 0 );
        const auto far_cell = point( 3.5, 3.5, 3.5 );
        EXPECT_EQ( count_of( after, far_cell ), count_of( before, far_cell ) );
        // Seeding from the collapsed tetrahedron itself also finds no corners.
        EXPECT_FALSE( model.locate( collapsed, center ) );
    }
} // namespace
