/*
 * Helpers that read a flattening back from a Point< 2 > vertex attribute into plain arrays and
 * compare it with the 3D surface. They measure orientation by signed area, angle change per
 * triangle corner, and an area-weighted conformal energy ratio. flat_points comes first; every
 * other helper indexes Flat by vertex id, so it needs one entry per surface vertex in vertex
 * order.
 */
#pragma once

#include <array>
#include <cmath>
#include <string_view>
#include <vector>

#include <corvane/basic/attribute.hpp>
#include <corvane/geometry/point.hpp>
#include <corvane/geometry/vector.hpp>
#include <corvane/mesh/triangulated_surface.hpp>

// Measures comparing a surface with its flattening.
namespace quarn::test
{
    using Flat = std::vector< std::array< double, 2 > >;

    // Entry i holds the two coordinates of vertex i.
    inline Flat flat_points(
        const TriangulatedSurface< 3 >& surface, std::string_view name )
    {
        const auto attribute
            = surface.vertex_attribute_manager().find_attribute< Point< 2 > >(
                name );
        Flat flat;
        for ( index_t vertex = 0; vertex < surface.nb_vertices(); ++vertex )
        {
            const auto& point = attribute->value( vertex );
            flat.push_back( { point.value( 0 ), point.value( 1 ) } );
        }
        return flat;
    }

    inline std::array< index_t, 3 > triangle_vertices(
        const TriangulatedSurface< 3 >& surface, index_t triangle )
    {
        return { surface.polygon_vertex( { triangle, 0 } ),
            surface.polygon_vertex( { triangle, 1 } ),
            surface.polygon_vertex( { triangle, 2 } ) };
    }

    // Twice the signed area: positive when the triangle turns
    // counterclockwise.
    inline double flat_signed_area2(
        const Flat& flat, const std::array< index_t, 3 >& vertices )
    {
        const auto& a = flat[vertices[0]];
        const auto& b = flat[vertices[1]];
        const auto& c = flat[vertices[2]];
        // Cross product of b - a and c - a: a = (0, 0), b = (1, 0), c = (0, 1) gives 1.
        return ( b[0] - a[0] ) * ( c[1] - a[1] )
            - ( b[1] - a[1] ) * ( c[0] - a[0] );
    }

    inline double flat_angle(
        const Flat& flat, index_t at, index_t to1, index_t to2 )
    {
        const std::array< double, 2 > u { flat[to1][0] - flat[at][0],
            flat[to1][1] - flat[at][1] };
        const std::array< double, 2 > v { flat[to2][0] - flat[at][0],
            flat[to2][1] - flat[at][1] };
        // atan2 of the cross magnitude and the dot product gives the unsigned angle in [0, pi] and
        // stays accurate near 0 and pi; the absolute value makes a flipped triangle give the same
        // angles.
        return std::atan2(
            std::abs( u[0] * v[1] - u[1] * v[0] ), u[0] * v[0] + u[1] * v[1] );
    }

    inline double surface_angle( const TriangulatedSurface< 3 >& surface,
        index_t at, index_t to1, index_t to2 )
    {
        const Vector< 3 > u { surface.point( at ), surface.point( to1 ) };
        const Vector< 3 > v { surface.point( at ), surface.point( to2 ) };
        // The same angle in 3D, where the cross product length is already non-negative.
        return std::atan2( u.cross( v ).length(), u.dot( v ) );
    }

    // Per triangle corner, the flat angle minus the surface angle.
    inline std::vector< double > angle_changes(
        const TriangulatedSurface< 3 >& surface, const Flat& flat )
    {
        std::vector< double > changes;
        for ( index_t triangle = 0; triangle < surface.nb_polygons();
              ++triangle )
        {
            // Corners are visited in order, each taking the next two vertices cyclically, so
            // changes holds three entries per triangle in triangle order.
            const auto vertices = triangle_vertices( surface, triangle );
            for ( index_t corner = 0; corner < 3; ++corner )
            {
                const auto at = vertices[corner];
                const auto to1 = vertices[( corner + 1 ) % 3];
                const auto to2 = vertices[( corner + 2 ) % 3];
                changes.push_back( flat_angle( flat, at, to1, to2 )
                    - surface_angle( surface, at, to1, to2 ) );
            }
        }
        return changes;
    }

    // Area-weighted conformal energy of the flat map relative to its
    // Dirichlet energy: 0 for a similarity on every triangle. Each
    // triangle's Jacobian is taken in a frame of the triangle where it
    // turns counterclockwise.
    inline double relative_conformal_energy(
        const TriangulatedSurface< 3 >& surface, const Flat& flat )
    {
        double conformal { 0 };
        double dirichlet { 0 };
        for ( index_t triangle = 0; triangle < surface.nb_polygons();
              ++triangle )
        {
            const auto v = triangle_vertices( surface, triangle );
            const Vector< 3 > e1 { surface.point( v[0] ),
                surface.point( v[1] ) };
            const Vector< 3 > e2 { surface.point( v[0] ),
                surface.point( v[2] ) };
            // Lays the 3D triangle in its own plane: v0 at the origin, v1 at (x1, 0), v2 at (x2,
            // y2) with y2 > 0, so it turns counterclockwise.
            const auto x1 = e1.length();
            const auto x2 = e1.dot( e2 ) / x1;
            const auto twice_area = e1.cross( e2 ).length();
            const auto y2 = twice_area / x1;
            const std::array< double, 2 > f1 { flat[v[1]][0] - flat[v[0]][0],
                flat[v[1]][1] - flat[v[0]][1] };
            const std::array< double, 2 > f2 { flat[v[2]][0] - flat[v[0]][0],
                flat[v[2]][1] - flat[v[0]][1] };
            // J = [f1 f2] [[x1 x2] [0 y2]]^-1
            const auto a = f1[0] / x1;
            const auto c = f1[1] / x1;
            const auto b = ( f2[0] - a * x2 ) / y2;
            const auto d = ( f2[1] - c * x2 ) / y2;
            const auto area = twice_area / 2;
            // With J = [[a, b], [c, d]], this term is zero exactly when a = d and b = -c, a
            // rotation with scaling; a mirror image or a stretch makes it positive.
            conformal
                += area * ( ( a - d ) * ( a - d ) + ( b + c ) * ( b + c ) );
            // Squared Frobenius norm of J, equal to 2 s² for a similarity of scale s.
            dirichlet += area * ( a * a + b * b + c * c + d * d );
        }
        // The ratio does not change when the whole flattening is scaled.
        return conformal / dirichlet;
    }
} // namespace quarn::test
