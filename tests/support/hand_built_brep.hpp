#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include <corvane/geometry/point.hpp>
#include <corvane/mesh/hybrid_solid.hpp>
#include <corvane/mesh/hybrid_solid_builder.hpp>
#include <corvane/mesh/tetrahedral_solid.hpp>
#include <corvane/mesh/tetrahedral_solid_builder.hpp>
#include <corvane/model/brep.hpp>
#include <corvane/model/brep_builder.hpp>

#include "solid_fixtures.hpp"

namespace quarn::test
{
    // What a block vertex also is in the model; flags combine.
    enum VertexRole : std::uint8_t
    {
        inner = 0,
        corner = 1,
        on_line = 2,
        on_surface = 4
    };

    // One block meshed with the tetrahedra; block vertex i is unique vertex
    // i. Each role of a vertex comes from a component of its own holding only
    // that vertex, so that no edge or facet of the block lies on a line or a
    // surface and every split leaves the other components alone.
    inline BRep build_single_block_brep(
        const std::vector< Point< 3 > >& points, const Tetrahedra& tetrahedra,
        const std::vector< std::uint8_t >& roles )
    {
        BRep brep;
        BRepBuilder builder { brep };
        const auto block = builder.add_block();
        builder.update_block_mesh(
            block, tetrahedral_solid( points, tetrahedra ) );
        builder.create_unique_vertices(
            static_cast< index_t >( points.size() ) );
        for ( index_t vertex = 0; vertex < points.size(); vertex++ )
        {
            builder.set_unique_vertex(
                { brep.block( block ).component_id(), vertex }, vertex );
            if ( roles[vertex] & corner )
            {
                const auto id = builder.add_corner();
                const auto mesh_vertex
                    = builder.corner_mesh_builder( id )->create_point(
                        points[vertex] );
                builder.set_unique_vertex(
                    { brep.corner( id ).component_id(), mesh_vertex }, vertex );
            }
            if ( roles[vertex] & on_line )
            {
                const auto id = builder.add_line();
                const auto mesh_vertex
                    = builder.line_mesh_builder( id )->create_point(
                        points[vertex] );
                builder.set_unique_vertex(
                    { brep.line( id ).component_id(), mesh_vertex }, vertex );
            }
            if ( roles[vertex] & on_surface )
            {
                const auto id = builder.add_surface();
                const auto mesh_vertex
                    = builder.surface_mesh_builder( id )->create_point(
                        points[vertex] );
                builder.set_unique_vertex(
                    { brep.surface( id ).component_id(), mesh_vertex },
                    vertex );
            }
        }
        return brep;
    }

    // The unit corner tetrahedron, positively oriented.
    inline std::vector< Point< 3 > > unit_tetrahedron_points()
    {
        return { Point< 3 > { { 0, 0, 0 } }, Point< 3 > { { 1, 0, 0 } },
            Point< 3 > { { 0, 1, 0 } }, Point< 3 > { { 0, 0, 1 } } };
    }
} // namespace quarn::test
