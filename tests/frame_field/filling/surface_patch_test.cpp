#include "filling/surface_patch.hpp"

#include <cmath>
#include <numbers>
#include <vector>

#include <absl/container/flat_hash_map.h>

#include <gtest/gtest.h>

namespace quarn::detail
{
    // A hexahedron face spanning 40 degrees of a cylinder of radius 1: in
    // its middle the surface bulges 0.06 beyond the box of its corners,
    // into the next cells of the patch's grid. Every triangle under the face
    // goes, every other one stays.
    TEST( SurfacePatch, CarvesAllOfACurvedFace )
    {
        constexpr double STEP_DEGREES { 4 };
        constexpr double STEP_Z { 0.04 };
        constexpr index_t NB_ANGLES { 16 }; // 60 to 120 degrees
        constexpr index_t NB_HEIGHTS { 16 }; // 0 to 0.6
        const auto at = []( double degrees, double z ) -> Coordinates
        {
            const auto radians = degrees * std::numbers::pi / 180;
            return { std::cos( radians ), std::sin( radians ), z };
        };
        // The face's corners first: the hexahedral vertices.
        std::vector< Coordinates > points { at( 70, 0.21 ), at( 110, 0.21 ),
            at( 110, 0.41 ), at( 70, 0.41 ) };
        const index_t first = points.size();
        for ( index_t i = 0; i < NB_ANGLES; ++i )
        {
            for ( index_t j = 0; j < NB_HEIGHTS; ++j )
            {
                points.push_back( at( 60 + STEP_DEGREES * i, STEP_Z * j ) );
            }
        }
        const std::vector< bool > fixed( points.size(), false );
        absl::flat_hash_set< std::uint64_t > constrained;
        SurfacePatch patch { points, 4, fixed, constrained };
        const auto node = [&]( index_t i, index_t j )
        { return first + i * NB_HEIGHTS + j; };
        for ( index_t i = 0; i + 1 < NB_ANGLES; ++i )
        {
            for ( index_t j = 0; j + 1 < NB_HEIGHTS; ++j )
            {
                patch.add_triangle(
                    { node( i, j ), node( i + 1, j ), node( i + 1, j + 1 ) } );
                patch.add_triangle(
                    { node( i, j ), node( i + 1, j + 1 ), node( i, j + 1 ) } );
            }
        }
        for ( index_t corner = 0; corner < 4; ++corner )
        {
            patch.insert_vertex( corner );
        }
        ASSERT_TRUE( patch.carve_quadrangles( { { 0, 1, 2, 3 } } ).empty() );

        // No triangle left under the face, and what is left closes up
        // against it: edges used once are the patch's border or the face's
        // sides, each of those once.
        index_t nb_under { 0 };
        absl::flat_hash_map< std::uint64_t, index_t > uses;
        for ( const auto& triangle : patch.triangles() )
        {
            Coordinates centre { 0, 0, 0 };
            for ( local_index_t e = 0; e < 3; ++e )
            {
                centre = centre + ( 1. / 3 ) * points[triangle[e]];
                ++uses[edge_key( triangle[e], triangle[( e + 1 ) % 3] )];
            }
            const auto degrees
                = std::atan2( centre[1], centre[0] ) * 180 / std::numbers::pi;
            if ( degrees > 70 && degrees < 110 && centre[2] > 0.21
                 && centre[2] < 0.41 )
            {
                ++nb_under;
            }
        }
        EXPECT_EQ( nb_under, 0u );
        const auto on_border = [&]( index_t v )
        {
            const auto degrees = std::atan2( points[v][1], points[v][0] ) * 180
                / std::numbers::pi;
            return std::abs( degrees - 60 ) < 1e-9
                || std::abs( degrees - 120 ) < 1e-9 || points[v][2] < 1e-9
                || points[v][2] > 0.6 - 1e-9;
        };
        index_t nb_open { 0 };
        for ( const auto& [key, count] : uses )
        {
            const auto a = static_cast< index_t >( key >> 32 );
            const auto b = static_cast< index_t >( key & 0xffffffffU );
            if ( count == 1 && !( a < 4 && b < 4 )
                 && !( on_border( a ) && on_border( b ) ) )
            {
                ++nb_open;
            }
        }
        EXPECT_EQ( nb_open, 0u );
        for ( index_t corner = 0; corner < 4; ++corner )
        {
            EXPECT_EQ( uses[edge_key( corner, ( corner + 1 ) % 4 )], 1u );
        }
    }
} // namespace quarn::detail
