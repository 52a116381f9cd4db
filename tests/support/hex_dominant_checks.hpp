/*
 * Measures a volume model for simulator use. measure_volume_mesh visits every polyhedron of every
 * block, tallying cells and volumes by type, inverted cells and the worst hexahedron scaled
 * Jacobian. It records each facet under a key of its sorted unique vertex ids. Keying by unique
 * vertices lets a facet shared by two blocks be counted twice under one key. A second pass keys
 * surface polygons the same way, so faces used by a single cell can be summed as boundary and
 * checked against the surfaces.
 */
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>

#include <corvane/geometry/vector.hpp>
#include <corvane/mesh/hexahedron_quality.hpp>
#include <corvane/model/block.hpp>
#include <corvane/model/brep.hpp>
#include <corvane/model/surface.hpp>

namespace quarn::test
{
    // What makes a model of the whole volume usable by a simulator, as
    // measured on any model (tetrahedral, hexahedral or mixed).
    struct VolumeMeshFigures
    {
        // Indexed by the PolyhedronType value cast to an integer.
        std::array< index_t, 4 > cells {}; // by PolyhedronType
        std::array< double, 4 > volumes {};
        double volume { 0 };
        // Faces used by one cell: their area, and how many of them are no
        // polygon of a surface.
        double boundary_area { 0 };
        index_t boundary_faces_off_surfaces { 0 };
        // Faces used by more than two cells.
        index_t overused_faces { 0 };
        // Cells with a corner whose Jacobian is zero or negative.
        index_t inverted_cells { 0 };
        // Starting at 1 leaves the value at 1 when the model has no hexahedra.
        double min_hexahedron_jacobian { 1 };
    };

    namespace detail
    {
        inline double facet_area( const std::vector< Point< 3 > >& points )
        {
            Vector< 3 > twice;
            // Fan triangulation from points[0]: the cross products add up to twice the vector
            // area. For the unit square (0,0,0), (1,0,0), (1,1,0), (0,1,0), the two terms are
            // (0,0,1) each, so the length is 2 and the area is 1.
            for ( std::size_t v = 1; v + 1 < points.size(); ++v )
            {
                twice += Vector< 3 > { points[0], points[v] }.cross(
                    Vector< 3 > { points[0], points[v + 1] } );
            }
            return twice.length() / 2;
        }

        // Jacobians at the corners of a tetrahedron, pyramid (its 4 base
        // corners and its volume) or prism: the determinants of the edges
        // leaving each corner, in the right-handed order of a positive cell.
        inline bool has_non_positive_corner(
            const SolidMesh< 3 >& mesh, index_t p )
        {
            const auto at = [&]( local_index_t v )
            { return mesh.point( mesh.polyhedron_vertex( { p, v } ) ); };
            // det(o, a, b, c) = (a−o)·((b−o)×(c−o)). For the unit corner tetrahedron, det(0, 1, 2,
            // 3) = 1.
            const auto det = [&]( local_index_t o, local_index_t a,
                                 local_index_t b, local_index_t c )
            {
                return Vector< 3 > { at( o ), at( a ) }.dot(
                    Vector< 3 > { at( o ), at( b ) }.cross(
                        Vector< 3 > { at( o ), at( c ) } ) );
            };
            switch ( mesh.polyhedron_type( p ) )
            {
            case PolyhedronType::tetrahedron:
                return det( 0, 1, 2, 3 ) <= 0;
            case PolyhedronType::pyramid:
                // Each base corner is tested with two base neighbours and the apex 4.
                return det( 0, 1, 3, 4 ) <= 0 || det( 1, 2, 0, 4 ) <= 0
                    || det( 2, 3, 1, 4 ) <= 0 || det( 3, 0, 2, 4 ) <= 0;
            case PolyhedronType::prism:
                return det( 0, 1, 2, 3 ) <= 0 || det( 1, 2, 0, 4 ) <= 0
                    || det( 2, 0, 1, 5 ) <= 0 || det( 3, 5, 4, 0 ) <= 0
                    || det( 4, 3, 5, 1 ) <= 0 || det( 5, 4, 3, 2 ) <= 0;
            default:
                // Any type not listed above, hexahedra included, falls back to the hexahedron
                // scaled Jacobian.
                return hexahedron_scaled_jacobian( mesh, p ) <= 0;
            }
        }
    } // namespace detail

    inline VolumeMeshFigures measure_volume_mesh( const BRep& model )
    {
        VolumeMeshFigures figures;
        absl::flat_hash_map< std::vector< index_t >,
            std::pair< index_t, double > >
            faces;
        for ( const auto& block : model.blocks() )
        {
            const auto& mesh = block.mesh();
            for ( index_t p = 0; p < mesh.nb_polyhedra(); ++p )
            {
                const auto type = static_cast< std::size_t >(
                    mesh.polyhedron_type( p ) );
                const auto volume = mesh.polyhedron_volume( p );
                ++figures.cells[type];
                figures.volumes[type] += volume;
                figures.volume += volume;
                if ( detail::has_non_positive_corner( mesh, p ) )
                {
                    ++figures.inverted_cells;
                }
                if ( mesh.polyhedron_type( p ) == PolyhedronType::hexahedron )
                {
                    figures.min_hexahedron_jacobian
                        = std::min( figures.min_hexahedron_jacobian,
                            hexahedron_scaled_jacobian( mesh, p ) );
                }
                for ( const auto& facet : mesh.polyhedron_facets_vertices( p ) )
                {
                    std::vector< index_t > key;
                    std::vector< Point< 3 > > points;
                    for ( const auto v : facet )
                    {
                        key.push_back(
                            model.unique_vertex( { block.component_id(), v } ) );
                        points.push_back( mesh.point( v ) );
                    }
                    std::sort( key.begin(), key.end() );
                    // operator[] inserts {0, 0} the first time a key is seen.
                    auto& face = faces[key];
                    ++face.first;
                    // The area is overwritten on each visit, so the last visit's area is kept.
                    face.second = detail::facet_area( points );
                }
            }
        }
        absl::flat_hash_set< std::vector< index_t > > surface_polygons;
        for ( const auto& surface : model.surfaces() )
        {
            const auto& mesh = surface.mesh();
            for ( index_t p = 0; p < mesh.nb_polygons(); ++p )
            {
                std::vector< index_t > key;
                for ( const auto v : mesh.polygon_vertices( p ) )
                {
                    key.push_back(
                        model.unique_vertex( { surface.component_id(), v } ) );
                }
                std::sort( key.begin(), key.end() );
                surface_polygons.insert( key );
            }
        }
        for ( const auto& [key, face] : faces )
        {
            // A face is overused when more than two cells share it. Faces shared by exactly two
            // are interior and skipped.
            if ( face.first > 2 )
            {
                ++figures.overused_faces;
            }
            if ( face.first != 1 )
            {
                continue;
            }
            figures.boundary_area += face.second;
            // Both keys are sorted unique vertex ids, so facet orientation and starting vertex do
            // not affect the match.
            if ( !surface_polygons.contains( key ) )
            {
                ++figures.boundary_faces_off_surfaces;
            }
        }
        return figures;
    }
} // namespace quarn::test
