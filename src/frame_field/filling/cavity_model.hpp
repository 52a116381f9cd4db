#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include <absl/container/flat_hash_map.h>

#include <corvane/basic/common.hpp>
#include <corvane/model/brep.hpp>

namespace quarn::detail
{
    using Coordinates = std::array< double, 3 >;

    inline Coordinates operator-( const Coordinates& a, const Coordinates& b )
    {
        return { a[0] - b[0], a[1] - b[1], a[2] - b[2] };
    }
    inline Coordinates operator+( const Coordinates& a, const Coordinates& b )
    {
        return { a[0] + b[0], a[1] + b[1], a[2] + b[2] };
    }
    inline Coordinates operator*( double s, const Coordinates& a )
    {
        return { s * a[0], s * a[1], s * a[2] };
    }
    inline double dot( const Coordinates& a, const Coordinates& b )
    {
        return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
    }
    inline Coordinates cross( const Coordinates& a, const Coordinates& b )
    {
        return { a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2],
            a[0] * b[1] - a[1] * b[0] };
    }
    inline double norm( const Coordinates& a )
    {
        return std::sqrt( dot( a, a ) );
    }

    // One key for a cell of a regular grid of triangles' boxes, from its
    // integer coordinates (21 bits each, offset to take negative ones).
    inline std::uint64_t cell_key( std::int64_t i, std::int64_t j, std::int64_t k )
    {
        constexpr std::int64_t OFFSET = 1 << 20;
        return ( static_cast< std::uint64_t >( i + OFFSET ) << 42 )
            | ( static_cast< std::uint64_t >( j + OFFSET ) << 21 )
            | static_cast< std::uint64_t >( k + OFFSET );
    }

    inline std::uint64_t edge_key( index_t a, index_t b )
    {
        return a < b ? ( std::uint64_t { a } << 32 ) | b
                     : ( std::uint64_t { b } << 32 ) | a;
    }

    struct Closest
    {
        double distance;
        std::array< double, 3 > barycentric;
    };

    // The point of triangle (a, b, c) nearest to p.
    [[nodiscard]] Closest closest_on_triangle( const Coordinates& p,
        const Coordinates& a, const Coordinates& b, const Coordinates& c );

    // The vertices of the filled model before they become unique vertices:
    // the hexahedral model's unique vertices first, then the tetrahedral
    // model's, then the points the filling creates (pyramid apexes, points
    // inside the cavity). Input vertices that the filling identifies with a
    // hexahedral one are renamed to it.
    struct CavityVertices
    {
        CavityVertices( const BRep& tetrahedral, const BRep& hexahedral );

        [[nodiscard]] index_t input( index_t unique_vertex ) const
        {
            return renamed[unique_vertex];
        }
        index_t add( const Coordinates& point )
        {
            points.push_back( point );
            return static_cast< index_t >( points.size() - 1 );
        }

        index_t nb_hexahedral;
        std::vector< Coordinates > points;
        // Per unique vertex of the tetrahedral model, its vertex here.
        std::vector< index_t > renamed;
    };

    // Corners, lines and surfaces rebuilt on both meshes: every component
    // keeps the hexahedral model's vertices and elements and gets the
    // tetrahedral model's where no hexahedron reaches. Components are listed
    // in the models' order (the hexahedral model copies the tetrahedral
    // one's components in order).
    struct CavityBoundary
    {
        std::vector< std::vector< index_t > > corners;
        std::vector< std::vector< std::array< index_t, 2 > > > lines;
        // Quadrangles of the hexahedra, then triangles; vertices in the
        // order of the tetrahedral model's surface.
        std::vector< std::vector< absl::InlinedVector< index_t, 4 > > >
            surfaces;
        // Hexahedron faces on a surface that could not be made part of it
        // (their surface then keeps its triangles there).
        std::vector< std::array< index_t, 4 > > failed_quadrangles;
    };

    [[nodiscard]] CavityBoundary build_cavity_boundary( const BRep& tetrahedral,
        const BRep& hexahedral, CavityVertices& vertices );
} // namespace quarn::detail
