#include <corvane/model/brep_ray_tracing.hpp>

#include <array>
#include <cmath>
#include <map>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include <corvane/basic/parallel_for.hpp>
#include <corvane/mesh/triangulated_surface_builder.hpp>
#include <corvane/model/brep_builder.hpp>
#include <corvane/model/brep_primitives.hpp>

#include "random_points.hpp"

namespace quarn
{
    namespace
    {
        using Voxel = std::array< int, 3 >;

        // A model of one block bounded by one surface: the closed
        // triangulated boundary of a union of unit voxels, so that the block
        // can be non-convex or have a hole through it. Its mesh stays empty:
        // ray casting only reads the surfaces.
        BRep voxel_brep( const std::set< Voxel >& voxels )
        {
            BRep brep;
            BRepBuilder builder { brep };
            const auto& block = builder.add_block();
            const auto& surface = builder.add_surface();
            builder.add_surface_block_boundary_relationship( surface, block );
            auto mesh = builder.surface_mesh_builder( surface );
            auto& triangles
                = dynamic_cast< TriangulatedSurfaceBuilder< 3 >& >( *mesh );
            std::map< Voxel, index_t > vertices;
            const auto vertex = [&]( const Voxel& p )
            {
                const auto [it, added] = vertices.try_emplace( p, NO_ID );
                if ( added )
                {
                    it->second = mesh->create_point( Point< 3 > {
                        { double( p[0] ), double( p[1] ), double( p[2] ) } } );
                }
                return it->second;
            };
            for ( const auto& voxel : voxels )
            {
                for ( int axis = 0; axis < 3; ++axis )
                {
                    for ( const int side : { 0, 1 } )
                    {
                        auto neighbour = voxel;
                        neighbour[axis] += side == 0 ? -1 : 1;
                        if ( voxels.contains( neighbour ) )
                        {
                            continue;
                        }
                        // The face's four corners, turning around it.
                        const int a1 = ( axis + 1 ) % 3;
                        const int a2 = ( axis + 2 ) % 3;
                        std::array< index_t, 4 > corners {};
                        for ( int c = 0; c < 4; ++c )
                        {
                            auto p = voxel;
                            p[axis] += side;
                            p[a1] += ( c == 1 || c == 2 ) ? 1 : 0;
                            p[a2] += ( c >= 2 ) ? 1 : 0;
                            corners[c] = vertex( p );
                        }
                        triangles.create_triangle(
                            { corners[0], corners[1], corners[2] } );
                        triangles.create_triangle(
                            { corners[0], corners[2], corners[3] } );
                    }
                }
            }
            mesh->compute_polygon_adjacencies();
            return brep;
        }

        bool in_voxels( const Point< 3 >& p, const std::set< Voxel >& voxels )
        {
            return voxels.contains( Voxel { int( std::floor( p.value( 0 ) ) ),
                int( std::floor( p.value( 1 ) ) ),
                int( std::floor( p.value( 2 ) ) ) } );
        }

        // Farther than `margin` from every integer plane, so that the
        // expected answer is not itself a question of tolerance.
        bool clear_of_grid_planes( const Point< 3 >& p, double margin )
        {
            for ( local_index_t axis = 0; axis < 3; ++axis )
            {
                const auto c = p.value( axis );
                if ( std::fabs( c - std::round( c ) ) < margin )
                {
                    return false;
                }
            }
            return true;
        }

        // Every direction that runs along the grid of the fixtures: axes,
        // face diagonals and cube diagonals, both ways.
        std::vector< Vector< 3 > > grid_directions()
        {
            std::vector< Vector< 3 > > directions;
            for ( int x = -1; x <= 1; ++x )
            {
                for ( int y = -1; y <= 1; ++y )
                {
                    for ( int z = -1; z <= 1; ++z )
                    {
                        if ( x != 0 || y != 0 || z != 0 )
                        {
                            directions.emplace_back( std::array< double, 3 > {
                                double( x ), double( y ), double( z ) } );
                        }
                    }
                }
            }
            return directions;
        }

        Point< 3 > point( double x, double y, double z )
        {
            return Point< 3 > { { x, y, z } };
        }

        struct Case
        {
            Point< 3 > point;
            bool inside;
        };
    } // namespace

    TEST( BRepRayTracing, BoxInsideOutsideAndOnTheBoundary )
    {
        const auto brep = build_box_brep( 4 );
        const BRepRayTracing tracing { brep };
        const auto& block = brep.blocks()[0];
        const std::vector< Case > cases {
            // Cube centres, a block vertex and points near the faces.
            { point( 0.5, 0.5, 0.5 ), true },
            { point( 1.5, 2.5, 3.5 ), true },
            { point( 2, 2, 2 ), true },
            { point( 2, 2, 4 - 1e-6 ), true },
            { point( 1e-6, 3.5, 0.5 ), true },
            // Outside, beside each face and far away.
            { point( -0.5, 0.5, 0.5 ), false },
            { point( 4.5, 2, 2 ), false },
            { point( 2, -1e-6, 2 ), false },
            { point( 2, 2, 4 + 1e-6 ), false },
            { point( 5, 5, 5 ), false },
            { point( -30, 2, 2 ), false },
            // The block is closed: its faces, edges and corners are in it.
            { point( 0, 2, 2 ), true },
            { point( 2, 2, 4 ), true },
            { point( 4, 0.5, 0 ), true },
            { point( 0, 0, 0 ), true },
            { point( 4, 4, 4 ), true },
            { point( 2.5, 1.5, 4 ), true },
        };
        for ( const auto& c : cases )
        {
            EXPECT_EQ(
                tracing.is_point_inside_block( c.point, block ), c.inside )
                << c.point.string();
        }
    }

    TEST( BRepRayTracing, RaysAlongTheGridThroughEdgesAndVertices )
    {
        // Cast first along every axis and diagonal: from the centre of a
        // cube of the grid such rays leave through the diagonals of the
        // boundary squares, their edges or their corners, which a plain
        // parity count gets wrong. They must be set aside, not counted.
        const auto brep = build_box_brep( 3 );
        const auto& block = brep.blocks()[0];
        const BRepRayTracing tracing { brep, grid_directions() };
        // The same with only axes, all grazing: the answer comes from the
        // fallback directions.
        const BRepRayTracing axes_only { brep,
            { Vector< 3 > { { 1, 0, 0 } }, Vector< 3 > { { 0, 1, 0 } },
                Vector< 3 > { { 0, 0, 1 } } } };
        for ( int i = -1; i <= 3; ++i )
        {
            for ( int j = -1; j <= 3; ++j )
            {
                for ( int k = -1; k <= 3; ++k )
                {
                    const auto centre = point( i + 0.5, j + 0.5, k + 0.5 );
                    const bool inside
                        = i >= 0 && i < 3 && j >= 0 && j < 3 && k >= 0 && k < 3;
                    EXPECT_EQ(
                        tracing.is_point_inside_block( centre, block ), inside )
                        << centre.string();
                    EXPECT_EQ( axes_only.is_point_inside_block( centre, block ),
                        inside )
                        << centre.string();
                }
            }
        }
        // Face centres inside the block, where grid rays run along facets.
        for ( const auto& p : { point( 1, 1.5, 1.5 ), point( 1.5, 2, 0.5 ),
                  point( 2.5, 0.5, 1 ) } )
        {
            EXPECT_TRUE( tracing.is_point_inside_block( p, block ) )
                << p.string();
        }
    }

    TEST( BRepRayTracing, FirstDefaultRayThroughSurfaceVerticesAndEdges )
    {
        // Points placed so that the first default ray passes exactly through
        // a vertex of a surface mesh, or the middle of a triangle pair's
        // shared edge: inside the box [0, 4]^3, and inside the solid part
        // and the hole of a ring of voxels.
        const auto first
            = Vector< 3 > { { 0.9172, -0.2669, -0.2958 } }.normalize();
        const auto box = build_box_brep( 4 );
        const auto ring = voxel_brep( { { 0, 0, 0 }, { 1, 0, 0 }, { 2, 0, 0 },
            { 0, 1, 0 }, { 2, 1, 0 }, { 0, 2, 0 }, { 1, 2, 0 }, { 2, 2, 0 } } );
        struct ModelCase
        {
            const BRep* brep;
            Point< 3 > target;
            double distance;
            bool inside;
        };
        const std::vector< ModelCase > cases {
            { &box, point( 4, 2, 2 ), 1.5, true },
            { &box, point( 4, 2, 2 ), 3, true },
            { &box, point( 4, 2.5, 1.5 ), 2, true },
            { &box, point( 4, 0, 0 ), 2.5, true },
            { &ring, point( 3, 0, 0 ), 0.5, true },
            { &ring, point( 3, 0.5, 0.5 ), 0.6, true },
            { &ring, point( 2, 1, 0 ), 0.5, false },
            { &ring, point( 2, 1.5, 0.5 ), 0.3, false },
        };
        for ( const auto& c : cases )
        {
            const BRepRayTracing tracing { *c.brep };
            const auto origin = c.target - first * c.distance;
            EXPECT_EQ(
                tracing.is_point_inside_block( origin, c.brep->blocks()[0] ),
                c.inside )
                << origin.string();
        }
    }

    TEST( BRepRayTracing, TwoBoxesShareOneFace )
    {
        const auto brep = build_two_boxes_brep( 3 );
        const BRepRayTracing tracing { brep };
        const auto& left = brep.blocks()[0];
        const auto& right = brep.blocks()[1];
        struct TwoBlockCase
        {
            Point< 3 > point;
            bool in_left;
            bool in_right;
        };
        const std::vector< TwoBlockCase > cases {
            { point( 1.5, 1.5, 1.5 ), true, false },
            { point( 4.5, 1.5, 1.5 ), false, true },
            { point( 3 - 1e-6, 0.5, 2.5 ), true, false },
            { point( 3 + 1e-6, 0.5, 2.5 ), false, true },
            // The shared face bounds both blocks.
            { point( 3, 1.5, 1.5 ), true, true },
            { point( 3, 0, 3 ), true, true },
            { point( 6.5, 1.5, 1.5 ), false, false },
            { point( 3, 1.5, 3.5 ), false, false },
        };
        for ( const auto& c : cases )
        {
            EXPECT_EQ(
                tracing.is_point_inside_block( c.point, left ), c.in_left )
                << c.point.string();
            EXPECT_EQ(
                tracing.is_point_inside_block( c.point, right ), c.in_right )
                << c.point.string();
        }
    }

    TEST( BRepRayTracing, InternalSurfacesDoNotCount )
    {
        // A square inside the box, across the rays of points above and
        // below it: counted as a boundary it would flip their parity.
        auto brep = build_box_brep( 4 );
        BRepBuilder builder { brep };
        const auto& block = brep.blocks()[0];
        const auto& internal = builder.add_surface();
        builder.add_surface_block_internal_relationship( internal, block.id() );
        auto mesh = builder.surface_mesh_builder( internal );
        auto& triangles
            = dynamic_cast< TriangulatedSurfaceBuilder< 3 >& >( *mesh );
        for ( const auto& [x, y] : std::vector< std::array< double, 2 > > {
                  { 0.5, 0.5 }, { 3.5, 0.5 }, { 3.5, 3.5 }, { 0.5, 3.5 } } )
        {
            mesh->create_point( point( x, y, 2 ) );
        }
        triangles.create_triangle( { 0, 1, 2 } );
        triangles.create_triangle( { 0, 2, 3 } );

        const BRepRayTracing tracing { brep };
        RandomPoints random { 5 };
        for ( int q = 0; q < 200; ++q )
        {
            const auto p = random.point< 3 >( 0.01, 3.99 );
            EXPECT_TRUE( tracing.is_point_inside_block( p, block ) )
                << p.string();
        }
        EXPECT_TRUE( tracing.is_point_inside_block( point( 2, 2, 2 ), block ) );
        EXPECT_FALSE(
            tracing.is_point_inside_block( point( 2, 2, 4.5 ), block ) );
    }

    TEST( BRepRayTracing, NonConvexBlocksAgreeWithTheirVoxels )
    {
        // An L with a notch, and a ring: a block with a hole through it.
        const std::vector< std::set< Voxel > > shapes {
            { { 0, 0, 0 }, { 1, 0, 0 }, { 2, 0, 0 }, { 0, 1, 0 }, { 0, 2, 0 },
                { 0, 0, 1 }, { 2, 0, 1 }, { 0, 2, 1 } },
            { { 0, 0, 0 }, { 1, 0, 0 }, { 2, 0, 0 }, { 0, 1, 0 }, { 2, 1, 0 },
                { 0, 2, 0 }, { 1, 2, 0 }, { 2, 2, 0 } },
        };
        RandomPoints random { 17 };
        for ( const auto& voxels : shapes )
        {
            const auto brep = voxel_brep( voxels );
            const BRepRayTracing tracing { brep };
            const auto& block = brep.blocks()[0];
            int nb_inside { 0 };
            for ( int q = 0; q < 1500; ++q )
            {
                const auto p = random.point< 3 >( -0.5, 3.5 );
                if ( !clear_of_grid_planes( p, 1e-6 ) )
                {
                    continue;
                }
                const auto expected = in_voxels( p, voxels );
                nb_inside += expected ? 1 : 0;
                EXPECT_EQ( tracing.is_point_inside_block( p, block ), expected )
                    << p.string();
            }
            EXPECT_GT( nb_inside, 50 );
        }
    }

    TEST( BRepRayTracing, ConcurrentQueriesGiveTheSequentialAnswers )
    {
        const auto brep = build_two_boxes_brep( 4 );
        const BRepRayTracing tracing { brep };
        RandomPoints random { 3 };
        std::vector< Point< 3 > > points;
        for ( int q = 0; q < 2000; ++q )
        {
            points.push_back( random.point< 3 >( -1, 9 ) );
        }
        std::vector< std::array< bool, 2 > > sequential( points.size() );
        for ( index_t q = 0; q < points.size(); ++q )
        {
            for ( index_t b = 0; b < 2; ++b )
            {
                sequential[q][b] = tracing.is_point_inside_block(
                    points[q], brep.blocks()[b] );
            }
        }
        std::vector< std::array< bool, 2 > > concurrent( points.size() );
        parallel_for( static_cast< index_t >( points.size() ),
            [&]( index_t q )
            {
                for ( index_t b = 0; b < 2; ++b )
                {
                    concurrent[q][b] = tracing.is_point_inside_block(
                        points[q], brep.blocks()[b] );
                }
            } );
        EXPECT_EQ( concurrent, sequential );
        for ( index_t q = 0; q < points.size(); ++q )
        {
            const auto& p = points[q];
            const bool in_y_z = p.value( 1 ) >= 0 && p.value( 1 ) <= 4
                && p.value( 2 ) >= 0 && p.value( 2 ) <= 4;
            EXPECT_EQ( sequential[q][0],
                in_y_z && p.value( 0 ) >= 0 && p.value( 0 ) <= 4 )
                << p.string();
            EXPECT_EQ( sequential[q][1],
                in_y_z && p.value( 0 ) >= 4 && p.value( 0 ) <= 8 )
                << p.string();
        }
    }
} // namespace quarn
