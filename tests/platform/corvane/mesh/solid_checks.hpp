/*
 * Brute-force helpers that answer mesh queries from the polyhedron vertex lists alone, so tests
 * can compare the mesh's own adjacency and around-vertex results against them. Facets and edges
 * are compared as sorted vertex lists. A facet shared by two polyhedra therefore counts once,
 * whatever its rotation or orientation. expect_consistent_adjacencies needs adjacencies to be
 * computed first, for instance with compute_adjacencies.
 */
#pragma once

#include <algorithm>
#include <map>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include <corvane/mesh/solid_mesh.hpp>
#include <corvane/mesh/solid_mesh_builder.hpp>

namespace quarn::test
{
    using quarn::index_t;
    using quarn::local_index_t;
    using quarn::SolidMesh;

    // Brute-force answers, read from the polyhedron vertex lists only.
    inline std::vector< index_t > polyhedra_using(
        const SolidMesh< 3 >& solid, index_t vertex )
    {
        std::vector< index_t > result;
        for ( index_t p = 0; p < solid.nb_polyhedra(); ++p )
        {
            if ( solid.vertex_in_polyhedron( p, vertex ) )
            {
                result.push_back( p );
            }
        }
        return result;
    }

    // Takes its argument by value and returns it sorted, giving an order-free key for edges and
    // facets.
    inline std::vector< index_t > sorted( std::vector< index_t > values )
    {
        std::sort( values.begin(), values.end() );
        return values;
    }

    // The mesh's facets as a set of distinct vertex sets; an inner facet seen from two polyhedra
    // appears once.
    inline std::set< std::vector< index_t > > distinct_facets(
        const SolidMesh< 3 >& solid )
    {
        std::set< std::vector< index_t > > facets;
        for ( index_t p = 0; p < solid.nb_polyhedra(); ++p )
        {
            for ( const auto& facet : solid.polyhedron_facets_vertices( p ) )
            {
                facets.insert( sorted(
                    std::vector< index_t >( facet.begin(), facet.end() ) ) );
            }
        }
        return facets;
    }

    inline std::set< std::vector< index_t > > distinct_edges(
        const SolidMesh< 3 >& solid )
    {
        std::set< std::vector< index_t > > edges;
        for ( index_t p = 0; p < solid.nb_polyhedra(); ++p )
        {
            for ( const auto& edge : solid.polyhedron_edges_vertices( p ) )
            {
                edges.insert( sorted( { edge[0], edge[1] } ) );
            }
        }
        return edges;
    }

    // Creates a throwaway builder of the mesh's kind only to fill in polyhedron adjacencies.
    inline void compute_adjacencies( SolidMesh< 3 >& solid )
    {
        quarn::SolidMeshBuilder< 3 >::create( solid )
            ->compute_polyhedron_adjacencies();
    }

    // Every adjacency is mutual and joins two facets with the same vertex
    // set; every facet without a neighbour is really used by one polyhedron.
    inline void expect_consistent_adjacencies( const SolidMesh< 3 >& solid )
    {
        // Counts how many polyhedron facets have each vertex set: 1 on the border, 2 for an inner
        // facet.
        std::map< std::vector< index_t >, int > uses;
        for ( index_t p = 0; p < solid.nb_polyhedra(); ++p )
        {
            for ( const auto& facet : solid.polyhedron_facets_vertices( p ) )
            {
                ++uses[sorted( { facet.begin(), facet.end() } )];
            }
        }
        for ( index_t p = 0; p < solid.nb_polyhedra(); ++p )
        {
            for ( local_index_t f = 0; f < solid.nb_polyhedron_facets( p );
                  ++f )
            {
                const auto vertices
                    = solid.polyhedron_facet_vertices( { p, f } );
                const auto key = sorted( { vertices.begin(), vertices.end() } );
                const auto adjacent
                    = solid.polyhedron_adjacent_facet( { p, f } );
                // A facet with no neighbour must have no twin; a count of 2 would mean a missed
                // adjacency.
                if ( !adjacent )
                {
                    EXPECT_EQ( uses[key], 1 ) << "facet " << f << " of " << p;
                    continue;
                }
                // The neighbour's facet must have the same vertices, and its own neighbour must be
                // p again.
                const auto back = solid.polyhedron_facet_vertices( *adjacent );
                EXPECT_EQ( sorted( { back.begin(), back.end() } ), key );
                EXPECT_EQ( solid.polyhedron_adjacent( *adjacent ), p );
            }
        }
    }
} // namespace quarn::test
