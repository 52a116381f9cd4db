#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <vector>

#include <corvane/geometry/point.hpp>
#include <corvane/mesh/triangulated_surface.hpp>
#include <corvane/mesh/triangulated_surface_builder.hpp>

// Triangulated surfaces built in code for the flattening tests and
// benchmark.
namespace quarn::test
{
    using Triangles = std::vector< std::array< index_t, 3 > >;

    inline std::unique_ptr< TriangulatedSurface< 3 > > make_surface(
        const std::vector< Point< 3 > >& points, const Triangles& triangles )
    {
        auto surface = TriangulatedSurface< 3 >::create();
        TriangulatedSurfaceBuilder< 3 > builder { *surface };
        builder.create_vertices( static_cast< index_t >( points.size() ) );
        for ( index_t vertex = 0; vertex < points.size(); ++vertex )
        {
            builder.set_point( vertex, points[vertex] );
        }
        for ( const auto& triangle : triangles )
        {
            builder.create_triangle( triangle );
        }
        builder.compute_polygon_adjacencies();
        return surface;
    }

    // The triangular lattice inside a regular hexagon of `rings` rings
    // around its centre: 6 rings² counterclockwise triangles. Points are in
    // the plane, the hexagon's corners at distance `rings`.
    struct HexagonalDisk
    {
        std::vector< std::array< double, 2 > > points;
        Triangles triangles;
        std::vector< std::uint8_t > on_boundary;
    };

    inline HexagonalDisk hexagonal_disk( int rings )
    {
        HexagonalDisk disk;
        const auto side = 2 * rings + 1;
        std::vector< index_t > ids(
            static_cast< std::size_t >( side ) * side, NO_ID );
        const auto id = [&]( int i, int j ) -> index_t&
        {
            return ids[static_cast< std::size_t >( i + rings ) * side
                + static_cast< std::size_t >( j + rings )];
        };
        const auto inside = [&]( int i, int j )
        {
            return std::abs( i ) <= rings && std::abs( j ) <= rings
                && std::abs( i + j ) <= rings;
        };
        const auto half_sqrt3 = std::sqrt( 3. ) / 2.;
        for ( int i = -rings; i <= rings; ++i )
        {
            for ( int j = -rings; j <= rings; ++j )
            {
                if ( !inside( i, j ) )
                {
                    continue;
                }
                id( i, j ) = static_cast< index_t >( disk.points.size() );
                disk.points.push_back( { i + 0.5 * j, half_sqrt3 * j } );
                const auto ring = std::max(
                    { std::abs( i ), std::abs( j ), std::abs( i + j ) } );
                disk.on_boundary.push_back( ring == rings ? 1 : 0 );
            }
        }
        for ( int i = -rings; i <= rings; ++i )
        {
            for ( int j = -rings; j <= rings; ++j )
            {
                if ( !inside( i, j ) )
                {
                    continue;
                }
                if ( inside( i + 1, j ) && inside( i, j + 1 ) )
                {
                    disk.triangles.push_back(
                        { id( i, j ), id( i + 1, j ), id( i, j + 1 ) } );
                }
                if ( inside( i + 1, j ) && inside( i + 1, j + 1 )
                    && inside( i, j + 1 ) )
                {
                    disk.triangles.push_back( { id( i + 1, j ),
                        id( i + 1, j + 1 ), id( i, j + 1 ) } );
                }
            }
        }
        return disk;
    }

    // The hexagonal disk pushed radially onto the unit disk: each point
    // keeps its direction and gets its ring's fraction as radius.
    inline std::vector< std::array< double, 2 > > round_disk_points(
        const HexagonalDisk& disk, int rings )
    {
        std::vector< std::array< double, 2 > > points;
        points.reserve( disk.points.size() );
        const auto half_sqrt3 = std::sqrt( 3. ) / 2.;
        for ( const auto& [x, y] : disk.points )
        {
            const auto length = std::hypot( x, y );
            if ( length == 0 )
            {
                points.push_back( { 0., 0. } );
                continue;
            }
            // Hexagonal ring number of the point, from its lattice coordinates.
            const auto j = y / half_sqrt3;
            const auto i = x - 0.5 * j;
            const auto ring = std::max(
                { std::abs( i ), std::abs( j ), std::abs( i + j ) } );
            const auto scale = ring / rings / length;
            points.push_back( { x * scale, y * scale } );
        }
        return points;
    }

    // A spherical cap of the given radius whose boundary is at
    // `polar_angle` from its pole, meshed from the round disk of `rings`
    // rings (azimuthal equidistant: disk radius to polar angle).
    inline std::unique_ptr< TriangulatedSurface< 3 > > spherical_cap(
        int rings, double radius, double polar_angle )
    {
        const auto disk = hexagonal_disk( rings );
        std::vector< Point< 3 > > points;
        points.reserve( disk.points.size() );
        for ( const auto& [x, y] : round_disk_points( disk, rings ) )
        {
            const auto rho = std::hypot( x, y );
            const auto angle = rho * polar_angle;
            // sin( angle ) / rho, continuous at the pole.
            const auto planar_scale
                = rho == 0 ? polar_angle : std::sin( angle ) / rho;
            points.emplace_back(
                std::array< double, 3 > { radius * planar_scale * x,
                    radius * planar_scale * y, radius * std::cos( angle ) } );
        }
        return make_surface( points, disk.triangles );
    }

    // The unit vectors of an orthonormal frame of a tilted plane, with an
    // origin, for planar surfaces not aligned with the axes.
    struct TiltedPlane
    {
        std::array< double, 3 > origin { 0.3, -1.2, 2.5 };
        std::array< double, 3 > x_axis { 2. / 3., 2. / 3., 1. / 3. };
        std::array< double, 3 > y_axis { -2. / 3., 1. / 3., 2. / 3. };

        [[nodiscard]] Point< 3 > point( double x, double y ) const
        {
            return Point< 3 > { { origin[0] + x * x_axis[0] + y * y_axis[0],
                origin[1] + x * x_axis[1] + y * y_axis[1],
                origin[2] + x * x_axis[2] + y * y_axis[2] } };
        }
    };

    // A deterministic value in [-1, 1] for index i.
    inline double hashed_unit( std::uint32_t i )
    {
        i ^= i >> 16;
        i *= 0x7feb352dU;
        i ^= i >> 15;
        i *= 0x846ca68bU;
        i ^= i >> 16;
        return static_cast< double >( i ) / 2147483647.5 - 1.;
    }

    // The round disk of `rings` rings with its interior points moved by up
    // to a quarter of the lattice step, laid in a tilted plane; `planar`
    // receives the in-plane coordinates. With `reverse_every` k > 0, triangles
    // k - 1, 2 k - 1, ... list their vertices clockwise.
    inline std::unique_ptr< TriangulatedSurface< 3 > > planar_patch( int rings,
        std::vector< std::array< double, 2 > >& planar, int reverse_every = 0 )
    {
        auto disk = hexagonal_disk( rings );
        for ( auto t = static_cast< std::size_t >( reverse_every - 1 );
              reverse_every > 0 && t < disk.triangles.size();
              t += static_cast< std::size_t >( reverse_every ) )
        {
            std::swap( disk.triangles[t][1], disk.triangles[t][2] );
        }
        planar = round_disk_points( disk, rings );
        const auto jitter = 0.25 / rings;
        const TiltedPlane plane;
        std::vector< Point< 3 > > points;
        for ( index_t vertex = 0; vertex < planar.size(); ++vertex )
        {
            auto& [x, y] = planar[vertex];
            if ( disk.on_boundary[vertex] == 0 )
            {
                x += jitter * hashed_unit( 2 * vertex );
                y += jitter * hashed_unit( 2 * vertex + 1 );
            }
            points.push_back( plane.point( x, y ) );
        }
        return make_surface( points, disk.triangles );
    }

    // An open strip of a cylinder of the given radius along z: `columns`
    // quads around over `angle` radians, `rows` quads up over `height`.
    inline std::unique_ptr< TriangulatedSurface< 3 > > cylinder_strip(
        double radius, double angle, double height, int columns, int rows )
    {
        std::vector< Point< 3 > > points;
        for ( int row = 0; row <= rows; ++row )
        {
            for ( int column = 0; column <= columns; ++column )
            {
                const auto theta = angle * column / columns;
                points.emplace_back(
                    std::array< double, 3 > { radius * std::cos( theta ),
                        radius * std::sin( theta ), height * row / rows } );
            }
        }
        const auto id = [&]( int row, int column )
        { return static_cast< index_t >( row * ( columns + 1 ) + column ); };
        Triangles triangles;
        for ( int row = 0; row < rows; ++row )
        {
            for ( int column = 0; column < columns; ++column )
            {
                // Alternating diagonals, so that no direction is favoured.
                if ( ( row + column ) % 2 == 0 )
                {
                    triangles.push_back( { id( row, column ),
                        id( row, column + 1 ), id( row + 1, column + 1 ) } );
                    triangles.push_back( { id( row, column ),
                        id( row + 1, column + 1 ), id( row + 1, column ) } );
                }
                else
                {
                    triangles.push_back( { id( row, column ),
                        id( row, column + 1 ), id( row + 1, column ) } );
                    triangles.push_back( { id( row, column + 1 ),
                        id( row + 1, column + 1 ), id( row + 1, column ) } );
                }
            }
        }
        return make_surface( points, triangles );
    }
} // namespace quarn::test
