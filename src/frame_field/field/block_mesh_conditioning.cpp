/*
 * Splits block tetrahedra whose vertices lie too much on the model's boundary: two corner
 * vertices, three line vertices or four surface vertices. BlockConditioner walks a block's
 * tetrahedra in passes and calls examine on each one that is still active. examine hands any split
 * to the shared BRepGeometricModifier. condition_block_meshes runs this over every block, then has
 * the modifier clean up once, after all blocks.
 */
#include <quarn/numerics/frame_field/internal/block_mesh_conditioning.hpp>

#include <absl/container/inlined_vector.h>

#include <corvane/mesh/mesh_element.hpp>
#include <corvane/model/brep.hpp>
#include <corvane/model/brep_builder.hpp>
#include <quarn/common/modifier_model/brep_geometric_modifier.hpp>

namespace
{
    using namespace quarn;

    // The three component types are fetched once in the constructor and reused for every vertex
    // test.
    class BlockConditioner
    {
    public:
        BlockConditioner( const BRep& brep, BRepGeometricModifier& modifier )
            : brep_( brep )
            , modifier_( modifier )
            , corner_type_( Corner3D::component_type_static() )
            , line_type_( Line3D::component_type_static() )
            , surface_type_( Surface3D::component_type_static() )
        {
        }

        // Returns the number of splits.
        index_t condition( const Block3D& block ) const
        {
            index_t nb_splits { 0 };
            index_t start { 0 };
            // Each pass covers only the tetrahedra that existed when it began. Splits append new
            // ones past end, and the next pass covers those. For example, a first pass over [0,
            // 100) that raises the count to 106 is followed by a pass over [100, 106). The loop
            // ends after a pass that adds nothing.
            while ( block.mesh().nb_polyhedra() != start )
            {
                const auto end = block.mesh().nb_polyhedra();
                for ( auto tetrahedron = start; tetrahedron < end;
                      tetrahedron++ )
                {
                    // A split tetrahedron stays in the mesh until the final clean, so this test
                    // keeps it from being examined or split a second time.
                    if ( modifier_.is_tetrahedron_active( block, tetrahedron )
                        && examine( block, tetrahedron ) )
                    {
                        ++nb_splits;
                    }
                }
                start = end;
            }
            return nb_splits;
        }

    private:
        // The first threshold reached while visiting the vertices in local
        // order decides the split; on one vertex corners are tested before
        // lines and lines before surfaces. Returns whether it split.
        bool examine( const Block3D& block, index_t tetrahedron ) const
        {
            const auto& mesh = block.mesh();
            // One vertex can count in all three tallies, because a unique vertex can be shared by
            // a corner, lines and surfaces.
            absl::InlinedVector< index_t, 2 > corners;
            PolyhedronFacetVertices lines;
            local_index_t nb_surface_vertices { 0 };
            for ( local_index_t v = 0; v < 4; v++ )
            {
                const auto vertex
                    = mesh.polyhedron_vertex( { tetrahedron, v } );
                const auto unique_vertex
                    = brep_.unique_vertex( { block.component_id(), vertex } );
                if ( brep_.has_component_mesh_vertices(
                         unique_vertex, corner_type_ ) )
                {
                    corners.push_back( vertex );
                    if ( corners.size() == 2 )
                    {
                        // Any two vertices of a tetrahedron span one of its edges, so the lookup
                        // always finds one. The edge is split at its midpoint.
                        const EdgeVertices edge_vertices { corners[0], vertex };
                        const auto edge
                            = mesh.polyhedron_facet_edge_from_vertices(
                                      edge_vertices, tetrahedron )
                                  .value();
                        modifier_.split_edge( block, edge,
                            mesh.edge_barycenter( edge_vertices ) );
                        return true;
                    }
                }
                if ( brep_.has_component_mesh_vertices(
                         unique_vertex, line_type_ ) )
                {
                    lines.push_back( vertex );
                    if ( lines.size() == 3 )
                    {
                        // Any three vertices of a tetrahedron span one of its facets, so value()
                        // always holds. The facet is split at its barycentre.
                        const auto facet = mesh.polyhedron_facet_from_vertices(
                                                   lines, tetrahedron )
                                               .value();
                        modifier_.split_facet(
                            block, facet, mesh.facet_barycenter( lines ) );
                        return true;
                    }
                }
                if ( brep_.has_component_mesh_vertices(
                         unique_vertex, surface_type_ ) )
                {
                    // This can only be reached on the fourth vertex, after that vertex's corner
                    // and line tests have run.
                    if ( ++nb_surface_vertices == 4 )
                    {
                        modifier_.split_tetrahedron( block, tetrahedron,
                            mesh.polyhedron_barycenter( tetrahedron ) );
                        return true;
                    }
                }
            }
            // No threshold was reached, so the tetrahedron is left as it is.
            return false;
        }

        const BRep& brep_;
        BRepGeometricModifier& modifier_;
        ComponentType corner_type_;
        ComponentType line_type_;
        ComponentType surface_type_;
    };
} // namespace

namespace quarn::internal
{
    index_t condition_block_meshes( BRep& brep )
    {
        // One builder and one modifier serve every block, so the single clean at the end removes
        // the split tetrahedra of all blocks.
        BRepBuilder builder { brep };
        BRepGeometricModifier modifier { brep, builder };
        const BlockConditioner conditioner { brep, modifier };
        index_t nb_splits { 0 };
        for ( const auto& block : brep.blocks() )
        {
            nb_splits += conditioner.condition( block );
        }
        // Until this call, split tetrahedra remain in the meshes, flagged inactive.
        modifier.clean();
        return nb_splits;
    }
} // namespace quarn::internal
