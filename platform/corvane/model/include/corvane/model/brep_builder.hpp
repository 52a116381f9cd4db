#pragma once

#include <memory>
#include <string_view>

#include <absl/container/flat_hash_map.h>

#include <corvane/mesh/edged_curve_builder.hpp>
#include <corvane/mesh/point_set_builder.hpp>
#include <corvane/mesh/solid_mesh_builder.hpp>
#include <corvane/mesh/surface_mesh_builder.hpp>
#include <corvane/model/brep.hpp>
#include <corvane/model/vertex_identifier_builder.hpp>

namespace quarn
{
    // For each component kind, the identifier of each copied component in
    // the source model mapped to its copy.
    class ModelCopyMapping
    {
    public:
        using Mapping = absl::flat_hash_map< uuid, uuid >;

        [[nodiscard]] const Mapping& at( const ComponentType& type ) const
        {
            return mappings_.at( type );
        }
        [[nodiscard]] Mapping& operator[]( const ComponentType& type )
        {
            return mappings_[type];
        }

    private:
        absl::flat_hash_map< ComponentType, Mapping > mappings_;
    };

    // The only way to change a BRep: components, relations, meshes and
    // unique vertices.
    class BRepBuilder : public VertexIdentifierBuilder
    {
    public:
        explicit BRepBuilder( BRep& brep );

        // Each new component has a fresh identifier and an empty mesh of
        // the kind's default type.
        const uuid& add_corner();
        const uuid& add_line();
        const uuid& add_surface();
        const uuid& add_block();
        void set_name( const uuid& component, std::string_view name );

        void add_corner_line_boundary_relationship(
            const uuid& corner, const uuid& line );
        void add_line_surface_boundary_relationship(
            const uuid& line, const uuid& surface );
        void add_surface_block_boundary_relationship(
            const uuid& surface, const uuid& block );
        void add_corner_surface_internal_relationship(
            const uuid& corner, const uuid& surface );
        void add_corner_block_internal_relationship(
            const uuid& corner, const uuid& block );
        void add_line_surface_internal_relationship(
            const uuid& line, const uuid& surface );
        void add_line_block_internal_relationship(
            const uuid& line, const uuid& block );
        void add_surface_block_internal_relationship(
            const uuid& surface, const uuid& block );

        // Builders over the component meshes. Deleting mesh vertices
        // through them must be followed by update_unique_vertices.
        [[nodiscard]] std::unique_ptr< PointSetBuilder< 3 > >
        corner_mesh_builder( const uuid& corner );
        [[nodiscard]] std::unique_ptr< EdgedCurveBuilder< 3 > >
        line_mesh_builder( const uuid& line );
        [[nodiscard]] std::unique_ptr< SurfaceMeshBuilder< 3 > >
        surface_mesh_builder( const uuid& surface );
        [[nodiscard]] std::unique_ptr< SolidMeshBuilder< 3 > >
        block_mesh_builder( const uuid& block );

        // Replace a component's mesh. The old mesh's vertices leave their
        // unique vertices; the new one's keep the links it carries.
        void update_corner_mesh(
            const uuid& corner, std::unique_ptr< PointSet< 3 > > mesh );
        void update_line_mesh(
            const uuid& line, std::unique_ptr< EdgedCurve< 3 > > mesh );
        void update_surface_mesh(
            const uuid& surface, std::unique_ptr< SurfaceMesh< 3 > > mesh );
        void update_block_mesh(
            const uuid& block, std::unique_ptr< SolidMesh< 3 > > mesh );

        // Adds a copy of every component of `from` (fresh identifiers,
        // names kept, empty meshes of the default types) and of the
        // relations between them.
        ModelCopyMapping copy_components( const BRep& from );

        // Moves every component mesh vertex of the unique vertex.
        void set_point( index_t unique_vertex, const Point< 3 >& point );

    private:
        template < typename Component, typename Mesh >
        void replace_mesh( const uuid& id, std::unique_ptr< Mesh > mesh );

        BRep& brep_;
    };
} // namespace quarn
