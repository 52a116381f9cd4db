/*
 * Turns quadrangular block facets whose four vertices all lie on one output surface into
 * quadrangles of that surface. Each is created once per set of vertices and then flipped if
 * needed, so it faces like the quadrangles already around it, or like the input surface when it
 * has none. Facets are walked block by block in model order, so creation order, and thus which
 * quadrangles orient the others, follows that order. SurfaceWork carries the key set and the
 * vertex-to-quadrangle map between facets. The mesh, builder and input tree must come from
 * reset_surface_meshes.
 */
#include <algorithm>
#include <array>
#include <vector>

#include <absl/container/inlined_vector.h>

#include <corvane/mesh/distance_to_triangle.hpp>

#include "hexes_to_brep_steps.hpp"

namespace quarn::detail
{
    namespace
    {
        // Below it, the neighbours' normals cancel out or there are none.
        constexpr double MIN_REFERENCE_NORMAL_LENGTH = 1e-6;

        // The direction a new quadrangle should face: the sum of the normals
        // of the quadrangles of the surface already sharing a vertex with it,
        // or else the normal of the input surface where the quadrangle lies.
        Vector< 3 > reference_normal( const HexesToBRepContext& context,
            const HexesToBRepContext::SurfaceWork& work, index_t quadrangle )
        {
            // The new quadrangle is not yet in quadrangles_around_vertex, so it never counts as
            // its own neighbour.
            const auto& mesh = *work.mesh;
            absl::InlinedVector< index_t, 16 > neighbours;
            for ( const auto vertex : mesh.polygon_vertices( quadrangle ) )
            {
                const auto around
                    = work.quadrangles_around_vertex.find( vertex );
                if ( around == work.quadrangles_around_vertex.end() )
                {
                    continue;
                }
                for ( const auto neighbour : around->second )
                {
                    // A neighbour sharing two vertices is met twice, but it is summed only once.
                    if ( std::find(
                             neighbours.begin(), neighbours.end(), neighbour )
                        == neighbours.end() )
                    {
                        neighbours.push_back( neighbour );
                    }
                }
            }
            Vector< 3 > reference;
            for ( const auto neighbour : neighbours )
            {
                // A polygon with no normal adds nothing to the sum.
                if ( const auto normal = mesh.polygon_normal( neighbour ) )
                {
                    reference += *normal;
                }
            }
            // Summing rather than averaging lets many agreeing neighbours outweigh a few opposite
            // ones.
            if ( reference.length() >= MIN_REFERENCE_NORMAL_LENGTH )
            {
                return reference;
            }
            const auto& input_mesh = work.input->mesh();
            // The input polygon nearest the quadrangle's barycenter supplies the fallback
            // direction.
            const auto nearest
                = context.input_surface_trees.at( work.input->id() )
                      .closest_element_box(
                          mesh.polygon_barycenter( quadrangle ),
                          DistanceToTriangle< 3 > { input_mesh } );
            if ( nearest.element != NO_ID )
            {
                if ( const auto normal
                    = input_mesh.polygon_normal( nearest.element ) )
                {
                    return *normal;
                }
            }
            // With no neighbour and no usable input normal, the short sum comes back. Its dot
            // product with the normal is then not positive, which leads to the swap below.
            return reference;
        }

        void orient_quadrangle( const HexesToBRepContext& context,
            HexesToBRepContext::SurfaceWork& work, index_t quadrangle )
        {
            const auto reference
                = reference_normal( context, work, quadrangle );
            const auto normal = work.mesh->polygon_normal( quadrangle );
            // A quadrangle with no normal also falls through to the swap.
            if ( normal && reference.dot( *normal ) > 0 )
            {
                return;
            }
            const auto vertex0 = work.mesh->polygon_vertex( { quadrangle, 0 } );
            const auto vertex2 = work.mesh->polygon_vertex( { quadrangle, 2 } );
            // Swapping corners 0 and 2 reverses the cycle: (a, b, c, d) becomes (c, b, a, d),
            // which flips the normal and keeps the same four edges.
            work.mesh_builder->set_polygon_vertex( { quadrangle, 0 }, vertex2 );
            work.mesh_builder->set_polygon_vertex( { quadrangle, 2 }, vertex0 );
        }

        // Once per surface and set of four vertices, whichever block facet
        // brings it first.
        void add_quadrangle( const HexesToBRepContext& context,
            HexesToBRepContext::SurfaceWork& work,
            const std::vector< index_t >& vertices )
        {
            HexesToBRepContext::QuadrangleKey key;
            // vertices must hold exactly four entries. The caller only passes facets of four
            // vertices.
            std::copy( vertices.begin(), vertices.end(), key.begin() );
            // Sorting makes one key for any order: (5, 2, 9, 1) and (9, 1, 5, 2) both give (1, 2,
            // 5, 9).
            std::sort( key.begin(), key.end() );
            if ( !work.quadrangles.insert( key ).second )
            {
                return;
            }
            const auto quadrangle
                = work.mesh_builder->create_polygon( vertices );
            orient_quadrangle( context, work, quadrangle );
            // The map is updated only after orienting, so later quadrangles see this one's final
            // direction.
            for ( const auto vertex : vertices )
            {
                work.quadrangles_around_vertex[vertex].push_back( quadrangle );
            }
        }
    } // namespace

    void build_surface_polygons( HexesToBRepContext& context )
    {
        const auto& output = context.output;
        const auto surface_type = Surface3D::component_type_static();
        for ( const auto& block : output.blocks() )
        {
            const auto& mesh = block.mesh();
            const auto component = block.component_id();
            // Facets are computed on demand before they are read.
            mesh.enable_facets();
            const auto& facets = mesh.facets();
            for ( index_t f = 0; f < facets.nb_facets(); ++f )
            {
                const auto vertices = facets.facet_vertices( f );
                // Only facets of four vertices can become quadrangles.
                if ( vertices.size() != 4 )
                {
                    continue;
                }
                std::array< index_t, 4 > uniques {};
                for ( local_index_t v = 0; v < 4; ++v )
                {
                    uniques[v]
                        = output.unique_vertex( { component, vertices[v] } );
                }
                // Each surface holding all four unique vertices is visited. A facet on the shared
                // boundary of two surfaces goes onto both.
                for ( const auto& [surface, tuples] :
                    output.component_mesh_vertex_generic(
                        uniques, surface_type ) )
                {
                    // Only the first vertex tuple of each surface is used.
                    add_quadrangle( context, context.surfaces.at( surface ),
                        tuples.front() );
                }
            }
        }
        for ( const auto& surface : output.surfaces() )
        {
            // Adjacencies are computed only after every block has added its quadrangles, so that
            // neighbours from all blocks are present.
            context.surfaces.at( surface.id() )
                .mesh_builder->compute_polygon_adjacencies();
        }
    }
} // namespace quarn::detail
