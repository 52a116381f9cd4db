/*
 * BRepBuilder changes a BRep through its Impl, and as a VertexIdentifierBuilder over the same
 * model it keeps the unique-vertex links in step. Adding a component registers its new mesh, and
 * replacing a mesh unregisters the component, swaps the mesh and registers it again. The
 * relationship adders pass false to relate_components for boundary relations and true for internal
 * ones. copy_components recreates another model's components, names and relations, but not their
 * meshes, and returns the id mapping. set_point moves every mesh vertex linked to one unique
 * vertex.
 */
#include <corvane/model/brep_builder.hpp>

#include "brep_impl.hpp"

namespace quarn
{

    // BRep is passed as the VertexIdentifier base, so both bases edit the same model. The builder
    // keeps a reference, so the BRep must outlive it.
    BRepBuilder::BRepBuilder( BRep& brep )
        : VertexIdentifierBuilder( brep )
        , brep_( brep )
    {
    }

    const uuid& BRepBuilder::add_corner()
    {
        // The returned uuid reference points into the component stored in the model.
        const auto& corner = brep_.impl_->add< Corner3D >();
        // The new mesh is registered so the identifier follows the vertex links stored on it. A
        // mesh not registered this way could not be linked to unique vertices.
        register_component( corner.component_id(), corner.mesh() );
        return corner.id();
    }
    const uuid& BRepBuilder::add_line()
    {
        const auto& line = brep_.impl_->add< Line3D >();
        register_component( line.component_id(), line.mesh() );
        return line.id();
    }
    const uuid& BRepBuilder::add_surface()
    {
        const auto& surface = brep_.impl_->add< Surface3D >();
        register_component( surface.component_id(), surface.mesh() );
        return surface.id();
    }
    const uuid& BRepBuilder::add_block()
    {
        const auto& block = brep_.impl_->add< Block3D >();
        register_component( block.component_id(), block.mesh() );
        return block.id();
    }

    void BRepBuilder::set_name( const uuid& component, std::string_view name )
    {
        // The component's kind is looked up once from its uuid. A block is the branch taken when
        // the kind is none of the other three.
        const auto type = brep_.impl_->type_of( component );
        if ( type == Corner3D::component_type_static() )
        {
            brep_.impl_->component< Corner3D >( component ).set_name( name );
        }
        else if ( type == Line3D::component_type_static() )
        {
            brep_.impl_->component< Line3D >( component ).set_name( name );
        }
        else if ( type == Surface3D::component_type_static() )
        {
            brep_.impl_->component< Surface3D >( component ).set_name( name );
        }
        else
        {
            brep_.impl_->component< Block3D >( component ).set_name( name );
        }
    }

    void BRepBuilder::add_corner_line_boundary_relationship(
        const uuid& corner, const uuid& line )
    {
        // In relate_components, false marks a boundary relation and true an internal one, with the
        // lower-dimension component always given first.
        brep_.impl_->relate_components< Corner3D, Line3D >(
            false, corner, line );
    }
    void BRepBuilder::add_line_surface_boundary_relationship(
        const uuid& line, const uuid& surface )
    {
        brep_.impl_->relate_components< Line3D, Surface3D >(
            false, line, surface );
    }
    void BRepBuilder::add_surface_block_boundary_relationship(
        const uuid& surface, const uuid& block )
    {
        brep_.impl_->relate_components< Surface3D, Block3D >(
            false, surface, block );
    }
    void BRepBuilder::add_corner_surface_internal_relationship(
        const uuid& corner, const uuid& surface )
    {
        brep_.impl_->relate_components< Corner3D, Surface3D >(
            true, corner, surface );
    }
    void BRepBuilder::add_corner_block_internal_relationship(
        const uuid& corner, const uuid& block )
    {
        brep_.impl_->relate_components< Corner3D, Block3D >(
            true, corner, block );
    }
    void BRepBuilder::add_line_surface_internal_relationship(
        const uuid& line, const uuid& surface )
    {
        brep_.impl_->relate_components< Line3D, Surface3D >(
            true, line, surface );
    }
    void BRepBuilder::add_line_block_internal_relationship(
        const uuid& line, const uuid& block )
    {
        brep_.impl_->relate_components< Line3D, Block3D >( true, line, block );
    }
    void BRepBuilder::add_surface_block_internal_relationship(
        const uuid& surface, const uuid& block )
    {
        brep_.impl_->relate_components< Surface3D, Block3D >(
            true, surface, block );
    }

    std::unique_ptr< PointSetBuilder< 3 > > BRepBuilder::corner_mesh_builder(
        const uuid& corner )
    {
        // The builder edits the component's mesh in place. Vertex links live as an attribute of
        // that mesh, so they follow vertices the builder adds, deletes or reorders; after
        // deletions or reordering, update_unique_vertices rebuilds the reverse lists.
        return PointSetBuilder< 3 >::create(
            brep_.impl_->component< Corner3D >( corner ).modifiable_mesh() );
    }
    std::unique_ptr< EdgedCurveBuilder< 3 > > BRepBuilder::line_mesh_builder(
        const uuid& line )
    {
        return EdgedCurveBuilder< 3 >::create(
            brep_.impl_->component< Line3D >( line ).modifiable_mesh() );
    }
    std::unique_ptr< SurfaceMeshBuilder< 3 > >
    BRepBuilder::surface_mesh_builder( const uuid& surface )
    {
        return SurfaceMeshBuilder< 3 >::create(
            brep_.impl_->component< Surface3D >( surface ).modifiable_mesh() );
    }
    std::unique_ptr< SolidMeshBuilder< 3 > > BRepBuilder::block_mesh_builder(
        const uuid& block )
    {
        return SolidMeshBuilder< 3 >::create(
            brep_.impl_->component< Block3D >( block ).modifiable_mesh() );
    }

    template < typename Component, typename Mesh >
    void BRepBuilder::replace_mesh(
        const uuid& id, std::unique_ptr< Mesh > mesh )
    {
        auto& component = brep_.impl_->component< Component >( id );
        // Unregistering must happen while the old mesh is still in place, since the old mesh is
        // what carries the links being dropped.
        unregister_component( component.component_id() );
        // The value that replace_mesh returns is discarded.
        std::ignore = component.replace_mesh( std::move( mesh ) );
        // Registering the new mesh makes the identifier follow its links; a mesh that already
        // carries links keeps them.
        register_component( component.component_id(), component.mesh() );
    }

    void BRepBuilder::update_corner_mesh(
        const uuid& corner, std::unique_ptr< PointSet< 3 > > mesh )
    {
        replace_mesh< Corner3D >( corner, std::move( mesh ) );
    }
    void BRepBuilder::update_line_mesh(
        const uuid& line, std::unique_ptr< EdgedCurve< 3 > > mesh )
    {
        replace_mesh< Line3D >( line, std::move( mesh ) );
    }
    void BRepBuilder::update_surface_mesh(
        const uuid& surface, std::unique_ptr< SurfaceMesh< 3 > > mesh )
    {
        replace_mesh< Surface3D >( surface, std::move( mesh ) );
    }
    void BRepBuilder::update_block_mesh(
        const uuid& block, std::unique_ptr< SolidMesh< 3 > > mesh )
    {
        replace_mesh< Block3D >( block, std::move( mesh ) );
    }

    ModelCopyMapping BRepBuilder::copy_components( const BRep& from )
    {
        ModelCopyMapping mapping;
        // add is a pointer to one of the add_* members and is called on this builder, so every
        // copied component is registered like any new one. Its mesh starts empty.
        const auto copy = [this, &mapping]( const auto& components, auto add )
        {
            for ( const auto& component : components )
            {
                const auto& id = ( this->*add )();
                set_name( id, component.name() );
                // mapping goes from component type to a map from the source id to the new id. For
                // example, source line A becoming new line B stores mapping["Line"][A] = B.
                mapping[component.component_id().type()].emplace(
                    component.id(), id );
            }
        };
        copy( from.corners(), &BRepBuilder::add_corner );
        copy( from.lines(), &BRepBuilder::add_line );
        copy( from.surfaces(), &BRepBuilder::add_surface );
        copy( from.blocks(), &BRepBuilder::add_block );

        // operator[] creates an empty map for any kind that has no components, so these references
        // are always valid. Every component was copied above, so each at() call below finds its
        // id.
        const auto& corners = mapping[Corner3D::component_type_static()];
        const auto& lines = mapping[Line3D::component_type_static()];
        const auto& surfaces = mapping[Surface3D::component_type_static()];
        const auto& blocks = mapping[Block3D::component_type_static()];
        // Relations are copied only after all the components exist, and only from the host side:
        // boundaries from lines, surfaces and blocks, and internal relations from surfaces and
        // blocks. Each relation is therefore added once.
        for ( const auto& line : from.lines() )
        {
            for ( const auto& corner : from.boundaries( line ) )
            {
                add_corner_line_boundary_relationship(
                    corners.at( corner.id() ), lines.at( line.id() ) );
            }
        }
        for ( const auto& surface : from.surfaces() )
        {
            const auto& copy_id = surfaces.at( surface.id() );
            for ( const auto& line : from.boundaries( surface ) )
            {
                add_line_surface_boundary_relationship(
                    lines.at( line.id() ), copy_id );
            }
            for ( const auto& line : from.internal_lines( surface ) )
            {
                add_line_surface_internal_relationship(
                    lines.at( line.id() ), copy_id );
            }
            for ( const auto& corner : from.internal_corners( surface ) )
            {
                add_corner_surface_internal_relationship(
                    corners.at( corner.id() ), copy_id );
            }
        }
        for ( const auto& block : from.blocks() )
        {
            const auto& copy_id = blocks.at( block.id() );
            for ( const auto& surface : from.boundaries( block ) )
            {
                add_surface_block_boundary_relationship(
                    surfaces.at( surface.id() ), copy_id );
            }
            for ( const auto& surface : from.internal_surfaces( block ) )
            {
                add_surface_block_internal_relationship(
                    surfaces.at( surface.id() ), copy_id );
            }
            for ( const auto& line : from.internal_lines( block ) )
            {
                add_line_block_internal_relationship(
                    lines.at( line.id() ), copy_id );
            }
            for ( const auto& corner : from.internal_corners( block ) )
            {
                add_corner_block_internal_relationship(
                    corners.at( corner.id() ), copy_id );
            }
        }
        return mapping;
    }

    void BRepBuilder::set_point(
        index_t unique_vertex, const Point< 3 >& point )
    {
        // This walks every component mesh vertex listed at the unique vertex. For example, a
        // vertex shared by one corner, two lines and one surface gives four set_point calls, each
        // through a new mesh builder.
        for ( const auto& cmv : brep_.component_mesh_vertices( unique_vertex ) )
        {
            const auto& type = cmv.component_id.type();
            const auto& id = cmv.component_id.id();
            if ( type == Corner3D::component_type_static() )
            {
                corner_mesh_builder( id )->set_point( cmv.vertex, point );
            }
            else if ( type == Line3D::component_type_static() )
            {
                line_mesh_builder( id )->set_point( cmv.vertex, point );
            }
            else if ( type == Surface3D::component_type_static() )
            {
                surface_mesh_builder( id )->set_point( cmv.vertex, point );
            }
            else
            {
                block_mesh_builder( id )->set_point( cmv.vertex, point );
            }
        }
    }
} // namespace quarn
