/*
 * Test helpers that replay and check block conditioning on a BRep. condition_blocks splits,
 * through a BRepGeometricModifier, each active tetrahedron that has too many corner, line or
 * surface vertices. unconditioned lists the tetrahedra of one block that still meet those
 * thresholds, so a test can condition and then expect an empty list. A vertex's roles are read
 * from its unique vertex, so a block vertex counts as a corner when that unique vertex has mesh
 * vertices in a Corner component.
 */
#pragma once

#include <array>
#include <functional>
#include <vector>

#include <corvane/model/brep.hpp>
#include <quarn/common/modifier_model/brep_geometric_modifier.hpp>

namespace quarn::test
{
    // Which tetrahedra of a block count; empty for all of them.
    using ActiveTetrahedra
        = std::function< bool( const Block3D&, index_t tetrahedron ) >;

    // The tallies by which block conditioning decides to split a
    // tetrahedron: corner vertices, line vertices, surface vertices.
    struct Tallies
    {
        // Corners and lines keep the block's mesh vertices because the split needs them to locate
        // the edge or facet.
        PolyhedronFacetVertices corners;
        PolyhedronFacetVertices lines;
        // Surface vertices are only counted, since their split uses the whole tetrahedron.
        index_t nb_surface_vertices { 0 };
    };

    // Runs the conditioning of the frame field's start-up: each active
    // tetrahedron with an edge between two corner vertices, a facet of three
    // line vertices or four surface vertices is split, parts included, in
    // the order the mesh lists them. Returns the number of splits.
    inline index_t condition_blocks(
        BRep& brep, BRepGeometricModifier& modifier )
    {
        const ComponentType corner { "Corner" };
        const ComponentType line { "Line" };
        const ComponentType surface { "Surface" };
        index_t nb_splits { 0 };
        for ( const auto& block : brep.blocks() )
        {
            const auto& mesh = block.mesh();
            // Each pass snapshots the polyhedron count and examines only [start, end). Tetrahedra
            // created by splits are checked in the next pass. For example, 10 tetrahedra whose
            // splits add 3 lead to a second pass over 10 to 12.
            for ( index_t start = 0; start != mesh.nb_polyhedra(); )
            {
                const auto end = mesh.nb_polyhedra();
                for ( index_t t = start; t < end; ++t )
                {
                    if ( !modifier.is_tetrahedron_active( block, t ) )
                    {
                        continue;
                    }
                    Tallies tallies;
                    // One vertex can feed several tallies: a vertex that is both corner and line
                    // counts in both.
                    for ( local_index_t k = 0; k < 4; ++k )
                    {
                        const auto m = mesh.polyhedron_vertex( { t, k } );
                        const auto u
                            = brep.unique_vertex( { block.component_id(), m } );
                        if ( brep.has_component_mesh_vertices( u, corner ) )
                        {
                            tallies.corners.push_back( m );
                            // A second corner completes an edge, which is split at its barycenter.
                            // The following break means at most one split per tetrahedron in a
                            // pass.
                            if ( tallies.corners.size() == 2 )
                            {
                                const EdgeVertices edge { tallies.corners[0],
                                    m };
                                modifier.split_edge( block,
                                    mesh.polyhedron_facet_edge_from_vertices(
                                            edge, t )
                                        .value(),
                                    mesh.edge_barycenter( edge ) );
                                ++nb_splits;
                                // The break leaves only the vertex loop, so the scan moves on to
                                // the next tetrahedron.
                                break;
                            }
                        }
                        if ( brep.has_component_mesh_vertices( u, line ) )
                        {
                            tallies.lines.push_back( m );
                            if ( tallies.lines.size() == 3 )
                            {
                                // The three line vertices must form a facet of the mesh, or
                                // value() fails.
                                modifier.split_facet( block,
                                    mesh.polyhedron_facet_from_vertices(
                                            tallies.lines )
                                        .value(),
                                    mesh.facet_barycenter( tallies.lines ) );
                                ++nb_splits;
                                break;
                            }
                        }
                        // The increment runs only for surface vertices, because && short-circuits.
                        if ( brep.has_component_mesh_vertices( u, surface )
                            && ++tallies.nb_surface_vertices == 4 )
                        {
                            modifier.split_tetrahedron(
                                block, t, mesh.polyhedron_barycenter( t ) );
                            ++nb_splits;
                            break;
                        }
                    }
                }
                // When a pass adds no polyhedra, start equals nb_polyhedra() and the loop ends.
                start = end;
            }
        }
        return nb_splits;
    }

    // The tetrahedra that conditioning would still split.
    inline std::vector< index_t > unconditioned(
        const BRep& brep, const Block3D& block, const ActiveTetrahedra& active )
    {
        std::vector< index_t > result;
        const auto& mesh = block.mesh();
        for ( index_t t = 0; t < mesh.nb_polyhedra(); ++t )
        {
            // An empty std::function counts every tetrahedron as active.
            if ( active && !active( block, t ) )
            {
                continue;
            }
            std::array< index_t, 3 > counts {};
            const std::array< ComponentType, 3 > types {
                Corner3D::component_type_static(),
                Line3D::component_type_static(),
                Surface3D::component_type_static()
            };
            for ( local_index_t k = 0; k < 4; ++k )
            {
                const auto u = brep.unique_vertex( { block.component_id(),
                    mesh.polyhedron_vertex( { t, k } ) } );
                for ( index_t i = 0; i < 3; ++i )
                {
                    counts[i] += brep.has_component_mesh_vertices( u, types[i] )
                        ? 1
                        : 0;
                }
            }
            // These are the same thresholds as condition_blocks, but all four vertices are tallied
            // first, so the result does not depend on vertex order.
            if ( counts[0] >= 2 || counts[1] >= 3 || counts[2] >= 4 )
            {
                result.push_back( t );
            }
        }
        return result;
    }
} // namespace quarn::test
