/*
 * Exercises detail::build_hexahedral_brep, which rebuilds the boundary representation held by a
 * FrameField on a given set of hexahedra: corners, lines, surfaces and blocks are meshed from the
 * hexahedral vertices and facets, with unique vertices numbered as the hexahedral mesh vertices.
 * HexGrid makes the input as a structured grid of unit cubes with shared vertices, each given to
 * the blocks whose mesh box holds its centre, and can move single grid vertices. The fixture
 * initialises the numerics library once per suite and sets default frames, giving a tolerance of
 * 0.2. Tests check component counts and topology, snapping of vertices onto nearby features, a
 * tolerance that follows stretched frames, an error on an ambiguous corner, empty input and
 * identical results across runs.
 */
#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <iostream>

#include <absl/container/flat_hash_set.h>

#include <corvane/basic/corvane_exception.hpp>
#include <corvane/mesh/hybrid_solid_builder.hpp>
#include <corvane/mesh/polygonal_surface.hpp>
#include <corvane/model/brep_builder.hpp>
#include <corvane/model/brep_consistency.hpp>
#include <corvane/model/brep_primitives.hpp>
#include <quarn/numerics/frame_field/frame_field.hpp>
#include <quarn/numerics/frame_field/numerics_frame_field_library.hpp>

#include "extraction/hexes_to_brep.hpp"

namespace quarn
{
    namespace
    {
        using Lattice = std::array< int, 3 >;

        // Lattice coordinates become the same integer coordinates in space: (1, 2, 0) maps to the
        // point (1, 2, 0).
        Point< 3 > point_of( const Lattice& p )
        {
            return Point< 3 > { { double( p[0] ), double( p[1] ),
                double( p[2] ) } };
        }

        // The unit hexahedra of [0, nx] x [0, ny] x [0, nz] with shared
        // vertices, vertex (i, j, k) at index i + (nx + 1) (j + (ny + 1) k),
        // each hexahedron given to the input block whose mesh box holds its
        // centre.
        class HexGrid
        {
        public:
            HexGrid( const BRep& brep, const Lattice& size )
                : size_( size )
            {
                auto builder = HybridSolidBuilder< 3 >::create( *hexes.mesh );
                // Points are created with i fastest, then j, then k, so creation order matches
                // vertex(): for size 3 × 3 × 3, lattice (1, 2, 0) is point 1 + 4 × 2 = 9.
                for ( int k = 0; k <= size[2]; ++k )
                {
                    for ( int j = 0; j <= size[1]; ++j )
                    {
                        for ( int i = 0; i <= size[0]; ++i )
                        {
                            builder->create_point( point_of( { i, j, k } ) );
                        }
                    }
                }
                for ( int k = 0; k < size[2]; ++k )
                {
                    for ( int j = 0; j < size[1]; ++j )
                    {
                        for ( int i = 0; i < size[0]; ++i )
                        {
                            // The bottom quadrangle at k counter-clockwise around +z, then the top
                            // one at k + 1 in the same order.
                            const auto hex = builder->create_hexahedron(
                                { vertex( { i, j, k } ),
                                    vertex( { i + 1, j, k } ),
                                    vertex( { i + 1, j + 1, k } ),
                                    vertex( { i, j + 1, k } ),
                                    vertex( { i, j, k + 1 } ),
                                    vertex( { i + 1, j, k + 1 } ),
                                    vertex( { i + 1, j + 1, k + 1 } ),
                                    vertex( { i, j + 1, k + 1 } ) } );
                            // Centres sit at half-integer coordinates; the first cube's is (0.5,
                            // 0.5, 0.5).
                            const Point< 3 > center { { i + 0.5, j + 0.5,
                                k + 0.5 } };
                            for ( const auto& block : brep.blocks() )
                            {
                                // Every block whose box holds the centre gets the hexahedron in
                                // both maps; a hexahedron in no box gets no entry at all.
                                if ( block.mesh().bounding_box().contains(
                                         center ) )
                                {
                                    hexes.hex_blocks[hex].push_back(
                                        block.id() );
                                    hexes.block_hexes[block.id()].push_back(
                                        hex );
                                }
                            }
                        }
                    }
                }
            }

            // Flattens lattice coordinates with i fastest. p must lie in [0, size] on each axis
            // for the index to name a grid vertex.
            [[nodiscard]] index_t vertex( const Lattice& p ) const
            {
                return static_cast< index_t >( p[0]
                    + ( size_[0] + 1 ) * ( p[1] + ( size_[1] + 1 ) * p[2] ) );
            }

            // Moves the one shared vertex, so every hexahedron around it deforms with it; each
            // call makes a new builder over the same mesh.
            void move_vertex( const Lattice& p, const Point< 3 >& point )
            {
                HybridSolidBuilder< 3 >::create( *hexes.mesh )
                    ->set_point( vertex( p ), point );
            }

            // Public so tests can pass it to build_hexahedral_brep and read its mesh; it is built
            // before the constructor body fills it.
            Hexes hexes;

        private:
            Lattice size_;
        };

        class HexesToBRep : public ::testing::Test
        {
        protected:
            static void SetUpTestSuite()
            {
                // Runs once, before the first test of the suite.
                NumericsFrameFieldLibrary::initialize();
            }

            // Element size h = 1: the frames keep unit axes, and the
            // tolerance is a ball of radius 0.2.
            static void set_unit_metric( FrameField& field )
            {
                // One frame per vertex of the field's solid, each the default frame.
                for ( index_t v = 0; v < field.solid().nb_vertices(); ++v )
                {
                    field.set_frame( v, Frame< 3 > {} );
                }
            }
        };

        void expect_consistent( const BRep& brep )
        {
            const auto problems = check_brep_consistency( brep );
            // All problem lines, one per line, form the failure message.
            EXPECT_TRUE( problems.empty() ) << [&]
            {
                std::string text;
                for ( const auto& line : problems )
                {
                    text += line + "\n";
                }
                return text;
            }();
        }

        // The unique vertices of a polygon, sorted.
        std::array< index_t, 4 > polygon_key(
            const BRep& brep, const Surface3D& surface, index_t polygon )
        {
            // Reads four vertices, so only quadrangles may be passed. Mapping through unique
            // vertices makes keys comparable across components, and sorting makes them independent
            // of the starting vertex and orientation.
            std::array< index_t, 4 > key {};
            const auto vertices = surface.mesh().polygon_vertices( polygon );
            for ( local_index_t v = 0; v < 4; ++v )
            {
                key[v] = brep.unique_vertex(
                    { surface.component_id(), vertices[v] } );
            }
            std::sort( key.begin(), key.end() );
            return key;
        }
    } // namespace

    TEST_F( HexesToBRep, BoxIsRebuiltOnTheHexahedra )
    {
        constexpr int n = 3;
        auto input = build_box_brep( n );
        FrameField field { input };
        set_unit_metric( field );
        // 3 × 3 × 3 cubes sharing 64 vertices, all in the single block.
        const HexGrid grid { input, { n, n, n } };
        const auto output = detail::build_hexahedral_brep( field, grid.hexes );

        // A box: 8 corners, 12 lines, 6 surfaces, 1 block.
        ASSERT_EQ( output.nb_corners(), 8u );
        ASSERT_EQ( output.nb_lines(), 12u );
        ASSERT_EQ( output.nb_surfaces(), 6u );
        ASSERT_EQ( output.nb_blocks(), 1u );
        // One unique vertex per hexahedral vertex, here 64.
        EXPECT_EQ(
            output.nb_unique_vertices(), grid.hexes.mesh->nb_vertices() );

        const auto& block = output.blocks()[0];
        EXPECT_EQ( block.mesh().nb_polyhedra(), index_t( n * n * n ) );
        EXPECT_EQ( block.mesh().nb_vertices(),
            index_t( ( n + 1 ) * ( n + 1 ) * ( n + 1 ) ) );
        // Each block vertex's unique index is the hexahedral mesh vertex at the same point.
        for ( index_t v = 0; v < block.mesh().nb_vertices(); ++v )
        {
            const auto unique
                = output.unique_vertex( { block.component_id(), v } );
            EXPECT_EQ(
                block.mesh().point( v ), grid.hexes.mesh->point( unique ) );
        }

        // Output corners come in the input's order, each at the point of its input corner and
        // linked to the hexahedral vertex there.
        for ( index_t c = 0; c < 8; ++c )
        {
            const auto& corner = output.corners()[c];
            const auto& input_corner = field.brep().corners()[c];
            ASSERT_EQ( corner.mesh().nb_vertices(), 1u );
            EXPECT_EQ(
                corner.mesh().point( 0 ), input_corner.mesh().point( 0 ) );
            const auto unique
                = output.unique_vertex( { corner.component_id(), 0 } );
            EXPECT_EQ(
                grid.hexes.mesh->point( unique ), corner.mesh().point( 0 ) );
        }

        // Each line: n unit edges along its input line, forming one path
        // between its two corners.
        for ( index_t l = 0; l < 12; ++l )
        {
            const auto& line = output.lines()[l];
            const auto& input_line = field.brep().lines()[l];
            const auto& mesh = line.mesh();
            // For n = 3: 4 vertices joined by 3 edges.
            ASSERT_EQ( mesh.nb_vertices(), index_t( n + 1 ) );
            ASSERT_EQ( mesh.nb_edges(), index_t( n ) );
            index_t nb_ends { 0 };
            for ( index_t v = 0; v < mesh.nb_vertices(); ++v )
            {
                // A vertex with one edge is an end; exactly 2 ends with all others of degree 2
                // means one path, with no branch and no extra piece.
                const auto nb_around = mesh.edges_around_vertex( v ).size();
                EXPECT_TRUE( nb_around == 1 || nb_around == 2 );
                nb_ends += nb_around == 1 ? 1 : 0;
            }
            EXPECT_EQ( nb_ends, 2u );
            // Edge midpoints inside the input line's bounding box tie every edge to that line.
            const auto box = input_line.mesh().bounding_box();
            for ( index_t e = 0; e < mesh.nb_edges(); ++e )
            {
                EXPECT_DOUBLE_EQ( mesh.edge_length( e ), 1 );
                EXPECT_TRUE( box.contains( mesh.edge_barycenter( e ) ) );
            }
        }

        // Each face: n^2 quadrangles facing out of the box, one piece.
        const Point< 3 > center { { n / 2., n / 2., n / 2. } };
        // The box centre is (1.5, 1.5, 1.5) for n = 3; a positive dot product of each normal with
        // the direction from the centre to the polygon means the quadrangle faces out.
        for ( const auto& surface : output.surfaces() )
        {
            const auto& mesh = surface.mesh();
            EXPECT_EQ(
                mesh.type_name(), PolygonalSurface< 3 >::type_name_static() );
            ASSERT_EQ( mesh.nb_polygons(), index_t( n * n ) );
            EXPECT_EQ( mesh.nb_vertices(), index_t( ( n + 1 ) * ( n + 1 ) ) );
            index_t nb_border_edges { 0 };
            for ( index_t p = 0; p < mesh.nb_polygons(); ++p )
            {
                ASSERT_EQ( mesh.nb_polygon_vertices( p ), 4u );
                const auto outward = mesh.polygon_barycenter( p ) - center;
                EXPECT_GT(
                    mesh.polygon_normal( p )->dot( Vector< 3 > { outward } ),
                    0 );
                for ( local_index_t e = 0; e < 4; ++e )
                {
                    nb_border_edges
                        += mesh.is_edge_on_border( { p, e } ) ? 1 : 0;
                }
            }
            // Border edges run round the face's outline: 4 sides of n edges, 12 for n = 3, so the
            // face is one piece without holes.
            EXPECT_EQ( nb_border_edges, index_t( 4 * n ) );
        }
        expect_consistent( output );
    }

    TEST_F( HexesToBRep, BlocksSharingAFaceShareItsVerticesAndQuadrangles )
    {
        constexpr int n = 2;
        auto input = build_two_boxes_brep( n );
        FrameField field { input };
        set_unit_metric( field );
        // A grid 2n long in x, the two boxes meeting on the plane x = n.
        const HexGrid grid { input, { 2 * n, n, n } };
        const auto output = detail::build_hexahedral_brep( field, grid.hexes );
        ASSERT_EQ( output.nb_blocks(), 2u );
        // 6 surfaces per box, with the face they share counted once.
        ASSERT_EQ( output.nb_surfaces(), 11u );

        // Every hexahedral vertex on x = n is in both blocks once, both
        // copies on its unique vertex.
        for ( int k = 0; k <= n; ++k )
        {
            for ( int j = 0; j <= n; ++j )
            {
                // The lattice index of (n, j, k) doubles as its unique vertex in the output.
                const auto unique = grid.vertex( { n, j, k } );
                for ( const auto& block : output.blocks() )
                {
                    const auto vertices
                        = output.component_mesh_vertices( unique, block.id() );
                    // Exactly one copy of the vertex in each block.
                    ASSERT_EQ( vertices.size(), 1u );
                    EXPECT_EQ( block.mesh().point( vertices.front() ),
                        grid.hexes.mesh->point( unique ) );
                }
            }
        }

        // The shared surface: n^2 quadrangles, made once, each one a border
        // facet of both blocks.
        const Surface3D* shared { nullptr };
        for ( const auto& surface : output.surfaces() )
        {
            // Only the shared face has incidences from both blocks; asserting shared is still null
            // catches a second such surface.
            if ( output.incidences( surface ).size() == 2 )
            {
                ASSERT_EQ( shared, nullptr );
                shared = &surface;
            }
        }
        ASSERT_NE( shared, nullptr );
        ASSERT_EQ( shared->mesh().nb_polygons(), index_t( n * n ) );
        absl::flat_hash_set< std::array< index_t, 4 > > quadrangles;
        for ( index_t p = 0; p < shared->mesh().nb_polygons(); ++p )
        {
            quadrangles.insert( polygon_key( output, *shared, p ) );
            // Every shared quadrangle lies on the plane x = n.
            EXPECT_DOUBLE_EQ(
                shared->mesh().polygon_barycenter( p ).value( 0 ), n );
        }
        // n × n distinct keys: no quadrangle is repeated.
        EXPECT_EQ( quadrangles.size(), index_t( n * n ) );
        for ( const auto& block : output.blocks() )
        {
            const auto& mesh = block.mesh();
            index_t nb_on_shared { 0 };
            for ( index_t h = 0; h < mesh.nb_polyhedra(); ++h )
            {
                for ( local_index_t f = 0; f < 6; ++f )
                {
                    // Each block has its own mesh, so its facets on x = n have no neighbour there
                    // and count as border.
                    if ( !mesh.is_polyhedron_facet_on_border( { h, f } ) )
                    {
                        continue;
                    }
                    std::array< index_t, 4 > key {};
                    const auto vertices
                        = mesh.polyhedron_facet_vertices( { h, f } );
                    for ( local_index_t v = 0; v < 4; ++v )
                    {
                        key[v] = output.unique_vertex(
                            { block.component_id(), vertices[v] } );
                    }
                    std::sort( key.begin(), key.end() );
                    nb_on_shared += quadrangles.contains( key ) ? 1 : 0;
                }
            }
            // Each block finds all n × n shared quadrangles among its border facets.
            EXPECT_EQ( nb_on_shared, index_t( n * n ) );
        }
        expect_consistent( output );
    }

    // A hexahedral vertex near a line or a surface, but not a corner, lands
    // on its projection there, and so does its block vertex.
    TEST_F( HexesToBRep, VerticesNearAFeatureLandOnTheirProjection )
    {
        constexpr int n = 3;
        struct Case
        {
            std::string name;
            Lattice vertex;
            Point< 3 > moved_to;
            Point< 3 > lands_at;
            index_t nb_lines;
            index_t nb_surfaces;
        };
        // With tolerance 0.2: (1.1, 0.1, 0.05) is √(0.01 + 0.0025) ≈ 0.11 from the line y = z = 0
        // and lands at (1.1, 0, 0); (3.08, 1.9, -0.1) is about 0.13 from the line x = 3, z = 0,
        // from outside the box; the face cases are 0.15 off y = 0 and y = 3. A line vertex sits on
        // 1 line and the 2 faces meeting there, a face vertex on 1 face.
        const std::vector< Case > cases {
            { "inside, near a line", { 1, 0, 0 },
                Point< 3 > { { 1.1, 0.1, 0.05 } }, Point< 3 > { { 1.1, 0, 0 } },
                1, 2 },
            { "outside, near a line", { 3, 2, 0 },
                Point< 3 > { { 3.08, 1.9, -0.1 } },
                Point< 3 > { { 3, 1.9, 0 } }, 1, 2 },
            { "inside, near a face", { 2, 0, 1 },
                Point< 3 > { { 2.05, 0.15, 1.1 } },
                Point< 3 > { { 2.05, 0, 1.1 } }, 0, 1 },
            { "outside, near a face", { 1, 3, 2 },
                Point< 3 > { { 1.1, 3.15, 1.95 } },
                Point< 3 > { { 1.1, 3, 1.95 } }, 0, 1 },
        };
        for ( const auto& c : cases )
        {
            SCOPED_TRACE( c.name );
            auto input = build_box_brep( n );
            FrameField field { input };
            set_unit_metric( field );
            HexGrid grid { input, { n, n, n } };
            // Only the shared grid vertex moves, so every hexahedron around it follows.
            grid.move_vertex( c.vertex, c.moved_to );
            const auto output
                = detail::build_hexahedral_brep( field, grid.hexes );
            // The grid index of the moved vertex is its unique vertex in the output.
            const auto unique = grid.vertex( c.vertex );
            // None of these vertices is near a corner, so none gets a corner vertex.
            EXPECT_EQ( output
                           .component_mesh_vertices(
                               unique, Corner3D::component_type_static() )
                           .size(),
                0u );
            EXPECT_EQ( output
                           .component_mesh_vertices(
                               unique, Line3D::component_type_static() )
                           .size(),
                c.nb_lines );
            EXPECT_EQ( output
                           .component_mesh_vertices(
                               unique, Surface3D::component_type_static() )
                           .size(),
                c.nb_surfaces );
            // Every copy, in the block, the surfaces and any line, ends at the projection to
            // within 1e-12.
            for ( const auto& vertex :
                output.component_mesh_vertices( unique ) )
            {
                const auto point = output.component_mesh_vertex_point( vertex );
                for ( local_index_t axis = 0; axis < 3; ++axis )
                {
                    EXPECT_NEAR(
                        point.value( axis ), c.lands_at.value( axis ), 1e-12 );
                }
            }
            expect_consistent( output );
        }
    }

    // A corner inside a surface, on no line, keeps its own position: its
    // surface vertex, made at the projection on the surface, follows it.
    TEST_F( HexesToBRep, CornerOnNoLineKeepsItsPositionOnTheSurface )
    {
        constexpr int n = 2;
        auto input = build_box_brep( n );
        const Point< 3 > corner_point { { 1, 1, 0 } };
        {
            // Adds a corner at the centre of the bottom face, linked to the block's vertex there
            // and set inside the face's surface with no line.
            BRepBuilder builder { input };
            const auto& block = input.blocks()[0];
            index_t unique { NO_ID };
            // Scans every block vertex; a match at (1, 1, 0) gives its unique vertex.
            for ( index_t v = 0; v < block.mesh().nb_vertices(); ++v )
            {
                if ( block.mesh().point( v ) == corner_point )
                {
                    unique = input.unique_vertex( { block.component_id(), v } );
                }
            }
            ASSERT_NE( unique, NO_ID );
            const auto& surface = input.component_mesh_vertices(
                unique, Surface3D::component_type_static() );
            // The point must belong to exactly one surface, the bottom face.
            ASSERT_EQ( surface.size(), 1u );
            const auto corner = builder.add_corner();
            builder.corner_mesh_builder( corner )->create_point( corner_point );
            builder.set_unique_vertex(
                { input.corner( corner ).component_id(), 0 }, unique );
            builder.add_corner_surface_internal_relationship(
                corner, surface.front().component_id.id() );
        }
        FrameField field { input };
        set_unit_metric( field );
        HexGrid grid { input, { n, n, n } };
        // Moved by (0.05, 0.05, 0.1), about 0.12, inside the 0.2 tolerance of the corner.
        grid.move_vertex( { 1, 1, 0 }, Point< 3 > { { 1.05, 1.05, 0.1 } } );
        const auto output = detail::build_hexahedral_brep( field, grid.hexes );
        const auto unique = grid.vertex( { 1, 1, 0 } );
        // One corner vertex and one surface vertex share the unique vertex.
        EXPECT_EQ( output
                       .component_mesh_vertices(
                           unique, Corner3D::component_type_static() )
                       .size(),
            1u );
        EXPECT_EQ( output
                       .component_mesh_vertices(
                           unique, Surface3D::component_type_static() )
                       .size(),
            1u );
        for ( const auto& vertex : output.component_mesh_vertices( unique ) )
        {
            // Every copy ends exactly at (1, 1, 0), not at the projection (1.05, 1.05, 0) on the
            // face.
            EXPECT_EQ(
                output.component_mesh_vertex_point( vertex ), corner_point );
        }
        expect_consistent( output );
    }

    TEST_F( HexesToBRep, TheToleranceFollowsTheFrames )
    {
        // Elements twice as long along x: a fifth of that is 0.4 along x
        // and 0.2 across.
        constexpr int n = 3;
        auto input = build_box_brep( n );
        FrameField field { input };
        for ( index_t v = 0; v < field.solid().nb_vertices(); ++v )
        {
            field.set_frame( v,
                Frame< 3 > {
                    { Vector< 3 > { { 2, 0, 0 } }, Vector< 3 > { { 0, 1, 0 } },
                        Vector< 3 > { { 0, 0, 1 } } } } );
        }
        HexGrid grid { input, { n, n, n } };
        // 0.3 off the x = 0 face along x, inside the 0.4 reach along x.
        grid.move_vertex( { 0, 1, 1 }, Point< 3 > { { 0.3, 1, 1 } } );
        // 0.3 off the y = 0 face along y, outside the 0.2 reach across.
        grid.move_vertex( { 1, 0, 2 }, Point< 3 > { { 1, 0.3, 2 } } );
        const auto output = detail::build_hexahedral_brep( field, grid.hexes );
        const auto surface_type = Surface3D::component_type_static();
        const auto snapped = grid.vertex( { 0, 1, 1 } );
        ASSERT_EQ(
            output.component_mesh_vertices( snapped, surface_type ).size(),
            1u );
        // Snapped back onto the face at (0, 1, 1).
        EXPECT_EQ( output.component_mesh_vertex_point(
                       output.component_mesh_vertices( snapped ).front() ),
            ( Point< 3 > { { 0, 1, 1 } } ) );
        // Left where it is, it gets no surface vertex.
        EXPECT_TRUE( output
                         .component_mesh_vertices(
                             grid.vertex( { 1, 0, 2 } ), surface_type )
                         .empty() );
    }

    TEST_F( HexesToBRep, TwoVerticesNearOneCornerAreRejected )
    {
        auto input = build_box_brep( 1 );
        FrameField field { input };
        set_unit_metric( field );
        // Two unit cubes apart by 0.05 along each axis: both low vertices
        // are within 0.2 of the corner at the origin.
        Hexes hexes;
        auto builder = HybridSolidBuilder< 3 >::create( *hexes.mesh );
        // The second cube shifted 0.05 on each axis puts the two low vertices 0.05 × √3 ≈ 0.087
        // apart.
        for ( const double shift : { 0., 0.05 } )
        {
            std::array< index_t, 8 > vertices {};
            for ( local_index_t v = 0; v < 8; ++v )
            {
                // The bottom-then-top corner order: x = 1 for corners 1, 2, 5, 6, y = 1 for 2, 3,
                // 6, 7, z = 1 for 4 to 7.
                const double x
                    = ( v == 1 || v == 2 || v == 5 || v == 6 ) ? 1 : 0;
                const double y
                    = ( v == 2 || v == 3 || v == 6 || v == 7 ) ? 1 : 0;
                const double z = v >= 4 ? 1 : 0;
                vertices[v] = builder->create_point(
                    Point< 3 > { { x + shift, y + shift, z + shift } } );
            }
            const auto hex = builder->create_hexahedron( vertices );
            // Both cubes go into the input's one block.
            const auto& block = input.blocks()[0].id();
            hexes.hex_blocks[hex].push_back( block );
            hexes.block_hexes[block].push_back( hex );
        }
        // Reaching FAIL() means nothing was thrown; an exception of another type escapes the catch
        // and fails the test anyway.
        try
        {
            std::ignore = detail::build_hexahedral_brep( field, hexes );
            FAIL() << "two vertices on one corner were accepted";
        }
        catch ( const CorvaneException& exception )
        {
            // The exact message names the corner stage and the cause.
            EXPECT_STREQ( exception.what(),
                "[HexesToBRep::build_corners] Corner found several times" );
        }
    }

    TEST_F( HexesToBRep, NoHexahedraGiveTheComponentsWithEmptyMeshes )
    {
        auto input = build_two_boxes_brep( 1 );
        FrameField field { input };
        set_unit_metric( field );
        // An empty Hexes temporary.
        const auto output = detail::build_hexahedral_brep( field, Hexes {} );
        const auto& model = field.brep();
        // Every component is kept with its relations, while the meshes stay empty and no unique
        // vertex exists.
        EXPECT_EQ( output.nb_corners(), model.nb_corners() );
        EXPECT_EQ( output.nb_lines(), model.nb_lines() );
        EXPECT_EQ( output.nb_surfaces(), model.nb_surfaces() );
        EXPECT_EQ( output.nb_blocks(), model.nb_blocks() );
        EXPECT_EQ( output.nb_unique_vertices(), 0u );
        for ( const auto& corner : output.corners() )
        {
            EXPECT_EQ( corner.mesh().nb_vertices(), 0u );
        }
        for ( const auto& line : output.lines() )
        {
            EXPECT_EQ( line.mesh().nb_vertices(), 0u );
        }
        for ( index_t s = 0; s < output.nb_surfaces(); ++s )
        {
            const auto& surface = output.surfaces()[s];
            EXPECT_EQ( surface.mesh().nb_vertices(), 0u );
            EXPECT_EQ( output.incidences( surface ).size(),
                model.incidences( model.surfaces()[s] ).size() );
        }
        for ( const auto& block : output.blocks() )
        {
            EXPECT_EQ( block.mesh().nb_vertices(), 0u );
            // Each box still has 6 boundary surfaces, the shared face included.
            EXPECT_EQ( output.boundaries( block ).size(), 6u );
        }
        expect_consistent( output );
    }

    namespace
    {
        // Meshes and links compared component by component, in model order
        // (the identifiers differ from one model to the other).
        template < typename Components, typename CompareElements >
        void expect_same_meshes( const BRep& first,
            const Components& first_components, const BRep& second,
            const Components& second_components,
            const CompareElements& compare_elements )
        {
            // An ASSERT here returns only from this helper; the caller goes on to the next kind of
            // component.
            ASSERT_EQ( first_components.size(), second_components.size() );
            for ( index_t c = 0; c < first_components.size(); ++c )
            {
                const auto& one = first_components[c];
                const auto& other = second_components[c];
                ASSERT_EQ(
                    one.mesh().nb_vertices(), other.mesh().nb_vertices() );
                for ( index_t v = 0; v < one.mesh().nb_vertices(); ++v )
                {
                    // Points must match exactly and unique vertices by index, so the numbering
                    // does not depend on component identifiers.
                    EXPECT_EQ( one.mesh().point( v ), other.mesh().point( v ) );
                    EXPECT_EQ( first.unique_vertex( { one.component_id(), v } ),
                        second.unique_vertex( { other.component_id(), v } ) );
                }
                // The caller's lambda compares the elements of one component kind.
                compare_elements( one.mesh(), other.mesh() );
            }
        }
    } // namespace

    TEST_F( HexesToBRep, TwoRunsGiveIdenticalModels )
    {
        constexpr int n = 3;
        auto input = build_two_boxes_brep( n );
        FrameField field { input };
        set_unit_metric( field );
        HexGrid grid { input, { 2 * n, n, n } };
        // One vertex near a line and one near the y = 3 face, so snapping takes part in what is
        // compared.
        grid.move_vertex( { 1, 0, 0 }, Point< 3 > { { 1.1, 0.1, 0.05 } } );
        grid.move_vertex( { 4, 3, 2 }, Point< 3 > { { 4.1, 3.15, 1.95 } } );
        // The same field and hexahedra, built twice.
        const auto first = detail::build_hexahedral_brep( field, grid.hexes );
        const auto second = detail::build_hexahedral_brep( field, grid.hexes );
        // Corners have nothing beyond their points to compare.
        const auto no_elements = []( const auto&, const auto& ) {};
        expect_same_meshes(
            first, first.corners(), second, second.corners(), no_elements );
        expect_same_meshes( first, first.lines(), second, second.lines(),
            []( const EdgedCurve< 3 >& one, const EdgedCurve< 3 >& other )
            {
                ASSERT_EQ( one.nb_edges(), other.nb_edges() );
                for ( index_t e = 0; e < one.nb_edges(); ++e )
                {
                    EXPECT_EQ(
                        one.edge_vertices( e ), other.edge_vertices( e ) );
                }
            } );
        expect_same_meshes( first, first.surfaces(), second, second.surfaces(),
            []( const SurfaceMesh< 3 >& one, const SurfaceMesh< 3 >& other )
            {
                ASSERT_EQ( one.nb_polygons(), other.nb_polygons() );
                for ( index_t p = 0; p < one.nb_polygons(); ++p )
                {
                    EXPECT_EQ( one.polygon_vertices( p ),
                        other.polygon_vertices( p ) );
                }
            } );
        expect_same_meshes( first, first.blocks(), second, second.blocks(),
            []( const SolidMesh< 3 >& one, const SolidMesh< 3 >& other )
            {
                ASSERT_EQ( one.nb_polyhedra(), other.nb_polyhedra() );
                for ( index_t p = 0; p < one.nb_polyhedra(); ++p )
                {
                    EXPECT_EQ( one.polyhedron_vertices( p ),
                        other.polyhedron_vertices( p ) );
                }
            } );
        // The first model must also pass the consistency check.
        expect_consistent( first );
    }
} // namespace quarn
