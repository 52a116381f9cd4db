/*
 * Checks anisotropic distances from a point to mesh elements, measured with a Frame of three axes.
 * A helical curve and a bent polygonal surface serve as fixtures. For each random frame, the
 * per-element distance objects are compared with the free point-to-segment and point-to-triangle
 * functions; a polygon's distance is the minimum over its fan triangles from its first vertex.
 * Another test checks that the elements within distance 1 are exactly those found among the AABB
 * tree candidates for the ellipse's bounding box, and a last one that a flat frame is refused.
 */
#include <array>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include <corvane/basic/corvane_exception.hpp>
#include <corvane/geometry/anisotropic_distance.hpp>
#include <corvane/geometry/ellipse.hpp>
#include <corvane/mesh/anisotropic_distance_to_edge.hpp>
#include <corvane/mesh/anisotropic_distance_to_triangle.hpp>
#include <corvane/mesh/edged_curve_builder.hpp>
#include <corvane/mesh/mesh_aabb_trees.hpp>
#include <corvane/mesh/polygonal_surface_builder.hpp>

#include "random_points.hpp"

namespace quarn
{
    namespace
    {
        // Builds a helix of radius 2 around the z axis with nb_edges + 1 vertices, each 0.5
        // radians further round and 0.2 higher. Edge v - 1 joins vertices v - 1 and v, so edge
        // indices follow the chain.
        std::unique_ptr< EdgedCurve< 3 > > spiral( index_t nb_edges )
        {
            auto curve = EdgedCurve< 3 >::create();
            auto builder = EdgedCurveBuilder< 3 >::create( *curve );
            for ( index_t v = 0; v <= nb_edges; ++v )
            {
                const auto angle = 0.5 * v;
                builder->create_point( Point< 3 > { { 2 * std::cos( angle ),
                    2 * std::sin( angle ), 0.2 * v } } );
                if ( v > 0 )
                {
                    builder->create_edge( v - 1, v );
                }
            }
            return curve;
        }

        // A bent strip of quadrangles and a hexagon whose fan triangles
        // are not coplanar, so that the fan triangle matters.
        std::unique_ptr< PolygonalSurface< 3 > > bent_polygons()
        {
            auto surface = PolygonalSurface< 3 >::create();
            auto builder = PolygonalSurfaceBuilder< 3 >::create( *surface );
            // Vertex 2 * i is at y = 0 and vertex 2 * i + 1 at y = 1, with opposite heights of
            // plus and minus 0.3 sin(i), so each quadrangle 2i, 2i + 2, 2i + 3, 2i + 1 is twisted.
            for ( index_t i = 0; i <= 6; ++i )
            {
                const auto z = 0.3 * std::sin( double( i ) );
                builder->create_point( Point< 3 > { { double( i ), 0, z } } );
                builder->create_point( Point< 3 > { { double( i ), 1, -z } } );
            }
            for ( index_t i = 0; i < 6; ++i )
            {
                builder->create_polygon( std::vector< index_t > {
                    2 * i, 2 * i + 2, 2 * i + 3, 2 * i + 1 } );
            }
            // Read before the hexagon's points are added, so those points get indices first to
            // first + 5, that is 14 to 19.
            const auto first = surface->nb_vertices();
            for ( index_t k = 0; k < 6; ++k )
            {
                const auto angle = k * M_PI / 3;
                // Corners alternate between heights 0.5 and -0.5 around a unit circle centred at
                // (3, 3).
                builder->create_point( Point< 3 > { { 3 + std::cos( angle ),
                    3 + std::sin( angle ), ( k % 2 ) ? 0.5 : -0.5 } } );
            }
            builder->create_polygon( std::vector< index_t > { first, first + 1,
                first + 2, first + 3, first + 4, first + 5 } );
            return surface;
        }

        Frame< 3 > random_frame( RandomPoints& random )
        {
            // Diagonal-dominant axes: skewed but never degenerate.
            std::array< Vector< 3 >, 3 > axes;
            for ( local_index_t a = 0; a < 3; ++a )
            {
                // Axis a gets random components in [-0.3, 0.3], except its own component, which is
                // drawn from [0.5, 1.5].
                auto axis = Vector< 3 > { random.point< 3 >( -0.3, 0.3 ) };
                axis.set_value( a, random.value( 0.5, 1.5 ) );
                axes[a] = axis;
            }
            return Frame< 3 > { axes };
        }
    } // namespace

    TEST( AnisotropicMeshDistances, EdgeDistanceIsTheSegmentDistance )
    {
        const auto curve = spiral( 30 );
        RandomPoints random { 31 };
        for ( int trial = 0; trial < 20; ++trial )
        {
            const auto frame = random_frame( random );
            // A new distance object is built for each frame, since the frame is given at
            // construction.
            const AnisotropicDistanceToEdge< 3 > distance { *curve, frame };
            for ( int q = 0; q < 20; ++q )
            {
                const auto query = random.point< 3 >( -3, 7 );
                for ( index_t e = 0; e < curve->nb_edges(); ++e )
                {
                    // Each edge's distance must agree with the free segment function for the same
                    // frame, within 1e-10.
                    EXPECT_NEAR( distance( query, e ),
                        point_segment_anisotropic_distance(
                            query, curve->segment( e ), frame ),
                        1e-10 );
                }
            }
        }
    }

    TEST( AnisotropicMeshDistances, PolygonDistanceIsTheNearestFanTriangle )
    {
        const auto surface = bent_polygons();
        RandomPoints random { 32 };
        for ( int trial = 0; trial < 20; ++trial )
        {
            const auto frame = random_frame( random );
            const AnisotropicDistanceToTriangle< 3 > distance { *surface,
                frame };
            for ( int q = 0; q < 20; ++q )
            {
                const auto query = random.point< 3 >( -1, 7 );
                for ( index_t p = 0; p < surface->nb_polygons(); ++p )
                {
                    const auto vertices = surface->polygon_vertices( p );
                    // Starts at infinity so the first fan triangle always replaces it; a
                    // quadrangle gives two triangles (v = 1, 2) and the hexagon gives four.
                    double best { INFINITY };
                    for ( std::size_t v = 1; v + 1 < vertices.size(); ++v )
                    {
                        best = std::min( best,
                            point_triangle_anisotropic_distance( query,
                                Triangle< 3 > { surface->point( vertices[0] ),
                                    surface->point( vertices[v] ),
                                    surface->point( vertices[v + 1] ) },
                                frame ) );
                    }
                    // closest_triangle hands back both the distance and the triangle that reaches
                    // it, and both are checked against the fan minimum.
                    const auto closest = distance.closest_triangle( query, p );
                    EXPECT_NEAR( distance( query, p ), best, 1e-10 );
                    EXPECT_NEAR( closest.distance, best, 1e-10 );
                    // The triangle handed back is the one at that distance.
                    EXPECT_NEAR( point_triangle_anisotropic_distance(
                                     query, closest.triangle, frame ),
                        best, 1e-10 );
                }
            }
        }
    }

    // The way these distances are meant to be used: the elements at
    // distance at most 1 are all among those whose boxes meet the box of
    // the frame's ellipse.
    TEST( AnisotropicMeshDistances, EllipseBoxHoldsEveryElementWithinOne )
    {
        const auto curve = spiral( 30 );
        const auto surface = bent_polygons();
        const auto curve_tree = create_aabb_tree( *curve );
        const auto surface_tree = create_aabb_tree( *surface );
        RandomPoints random { 33 };
        index_t nb_found { 0 };
        for ( int q = 0; q < 300; ++q )
        {
            const auto frame = random_frame( random );
            const auto query = random.point< 3 >( -2, 7 );
            // The candidate box is the bounding box of the ellipse centred at the query and shaped
            // by the frame.
            const auto box = Ellipse< 3 > { query, frame }.bounding_box();
            const AnisotropicDistanceToEdge< 3 > to_edge { *curve, frame };
            const AnisotropicDistanceToTriangle< 3 > to_polygon { *surface,
                frame };
            // Lists the elements within distance 1 twice: by brute force over every index, and
            // among the tree candidates only. The comparison is order-sensitive, so it also
            // requires the candidates to come in increasing index order, as the brute-force list
            // does.
            const auto within = [&]( index_t count, const auto& distance,
                                    const std::vector< index_t >& candidates )
            {
                std::vector< index_t > all;
                std::vector< index_t > filtered;
                for ( index_t e = 0; e < count; ++e )
                {
                    if ( distance( query, e ) <= 1 )
                    {
                        all.push_back( e );
                    }
                }
                for ( const auto e : candidates )
                {
                    if ( distance( query, e ) <= 1 )
                    {
                        filtered.push_back( e );
                    }
                }
                EXPECT_EQ( filtered, all ) << query.string();
                // Sums the brute-force hits of both meshes over all queries.
                nb_found += all.size();
            };
            within( curve->nb_edges(), to_edge,
                curve_tree.bbox_element_intersections( box ) );
            within( surface->nb_polygons(), to_polygon,
                surface_tree.bbox_element_intersections( box ) );
        }
        // The queries do reach the meshes.
        EXPECT_GT( nb_found, 100u );
    }

    TEST( AnisotropicMeshDistances, FlatFrameIsRejected )
    {
        const auto curve = spiral( 3 );
        // The third axis is the sum of the first two, so the axes are linearly dependent and the
        // distance constructor throws.
        const Frame< 3 > flat { { Vector< 3 > { { 1, 0, 0 } },
            Vector< 3 > { { 0, 1, 0 } }, Vector< 3 > { { 1, 1, 0 } } } };
        EXPECT_THROW( ( AnisotropicDistanceToEdge< 3 > { *curve, flat } ),
            CorvaneException );
    }
} // namespace quarn
