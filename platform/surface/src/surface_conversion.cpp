/*
 * Builds a 2D triangulated surface from a 3D one, taking each vertex's position from a named
 * vertex attribute that holds Point< 2 > values. flat_points_attribute looks the attribute up and
 * checks its value type, throwing a CorvaneException if it is missing or holds another type.
 * convert_surface3d_into_2d then copies vertices in index order, triangles with the same vertex
 * indices, and finally adjacencies and vertex-to-triangle links, so every vertex and triangle
 * index in the result matches the source.
 */
#include <quarn/numerics/surface/surface_conversion.hpp>

#include <array>

#include <corvane/basic/attribute.hpp>
#include <corvane/basic/corvane_exception.hpp>
#include <corvane/geometry/point.hpp>
#include <corvane/mesh/triangulated_surface_builder.hpp>

namespace quarn
{
    namespace
    {
        std::shared_ptr< const ReadOnlyAttribute< Point< 2 > > >
        flat_points_attribute(
            const TriangulatedSurface< 3 >& surface, std::string_view name )
        {
            const auto& manager = surface.vertex_attribute_manager();
            const auto attribute = manager.find_generic_attribute( name );
            if ( !attribute )
            {
                throw CorvaneException { "[convert_surface3d_into_2d] The "
                                         "surface has no vertex attribute \"",
                    name, "\"." };
            }
            // The cast yields null when the attribute exists but stores another value type, so
            // this second check tells a wrongly typed attribute apart from a missing one.
            auto points = std::dynamic_pointer_cast<
                const ReadOnlyAttribute< Point< 2 > > >( attribute );
            if ( !points )
            {
                throw CorvaneException { "[convert_surface3d_into_2d] Vertex "
                                         "attribute \"",
                    name, "\" does not hold Point< 2 > values." };
            }
            return points;
        }
    } // namespace

    std::unique_ptr< TriangulatedSurface< 2 > > convert_surface3d_into_2d(
        const TriangulatedSurface< 3 >& surface, std::string_view name )
    {
        const auto points = flat_points_attribute( surface, name );
        auto flat = TriangulatedSurface< 2 >::create();
        TriangulatedSurfaceBuilder< 2 > builder { *flat };
        // All vertices are created up front so that vertex k of the flat surface is vertex k of
        // the source; set_point then fills them by that shared index.
        builder.create_vertices( surface.nb_vertices() );
        for ( index_t vertex = 0; vertex < surface.nb_vertices(); ++vertex )
        {
            builder.set_point( vertex, points->value( vertex ) );
        }
        for ( index_t triangle = 0; triangle < surface.nb_polygons();
              ++triangle )
        {
            std::array< index_t, 3 > vertices {};
            // The source is a triangulated surface, so each polygon has exactly three local
            // vertices.
            for ( local_index_t v = 0; v < 3; ++v )
            {
                vertices[v] = surface.polygon_vertex( { triangle, v } );
            }
            // Triangles are created in source order, so triangle indices match, which the
            // adjacency copy below relies on.
            builder.create_triangle( vertices );
        }
        // Same adjacencies and vertex-to-triangle links as the source, so
        // that walks around vertices and along borders agree on both.
        for ( index_t triangle = 0; triangle < surface.nb_polygons();
              ++triangle )
        {
            for ( local_index_t edge = 0; edge < 3; ++edge )
            {
                // Border edges have no adjacent triangle and are left unset.
                if ( const auto adjacent
                    = surface.polygon_adjacent( { triangle, edge } ) )
                {
                    builder.set_polygon_adjacent(
                        { triangle, edge }, *adjacent );
                }
            }
        }
        for ( index_t vertex = 0; vertex < surface.nb_vertices(); ++vertex )
        {
            // An isolated vertex has no triangle to link to, so it is skipped.
            if ( !surface.is_vertex_isolated( vertex ) )
            {
                builder.associate_polygon_vertex_to_vertex(
                    surface.polygon_around_vertex( vertex ), vertex );
            }
        }
        return flat;
    }
} // namespace quarn
