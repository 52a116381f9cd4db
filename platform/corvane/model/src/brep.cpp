/*
 * BRep is a thin front over its Impl: every count, range, lookup and relation query is forwarded
 * to Impl, with the wanted component type given as a template argument. Relation queries name a
 * relation kind (boundary, incidence, internal or embedding) and the id of the component asked
 * about, and get back a range of the other type. Mesh vertex points are found by dispatching on
 * the component type's name.
 */
#include <corvane/model/brep.hpp>

#include "brep_impl.hpp"

namespace quarn
{

    BRep::BRep()
        : impl_( std::make_unique< Impl >() )
    {
    }
    // The moves and destructor are defaulted here, where Impl is a complete type, because
    // unique_ptr needs the complete type to destroy it. A moved-from BRep holds a null impl_, so
    // only assignment or destruction may follow on it.
    BRep::BRep( BRep&& ) noexcept = default;
    BRep& BRep::operator=( BRep&& ) noexcept = default;
    BRep::~BRep() = default;

    index_t BRep::nb_corners() const
    {
        // The store's size is narrowed to index_t, so the count is only exact while the store
        // holds fewer elements than index_t can represent.
        return static_cast< index_t >( impl_->store< Corner3D >().size() );
    }
    index_t BRep::nb_lines() const
    {
        return static_cast< index_t >( impl_->store< Line3D >().size() );
    }
    index_t BRep::nb_surfaces() const
    {
        return static_cast< index_t >( impl_->store< Surface3D >().size() );
    }
    index_t BRep::nb_blocks() const
    {
        return static_cast< index_t >( impl_->store< Block3D >().size() );
    }

    ComponentRange< Corner3D > BRep::corners() const
    {
        return impl_->all< Corner3D >();
    }
    ComponentRange< Line3D > BRep::lines() const
    {
        return impl_->all< Line3D >();
    }
    ComponentRange< Surface3D > BRep::surfaces() const
    {
        return impl_->all< Surface3D >();
    }
    ComponentRange< Block3D > BRep::blocks() const
    {
        return impl_->all< Block3D >();
    }

    const Corner3D& BRep::corner( const uuid& id ) const
    {
        return impl_->component< Corner3D >( id );
    }
    const Line3D& BRep::line( const uuid& id ) const
    {
        return impl_->component< Line3D >( id );
    }
    const Surface3D& BRep::surface( const uuid& id ) const
    {
        return impl_->component< Surface3D >( id );
    }
    const Block3D& BRep::block( const uuid& id ) const
    {
        return impl_->component< Block3D >( id );
    }
    bool BRep::has_component( const uuid& id ) const
    {
        return impl_->has( id );
    }

    // Types are compared by name. Corner, line and surface are tested in turn, and a block is the
    // case left at the end, so the vertex index must exist in the mesh of the component named in
    // component_vertex.
    const Point< 3 >& BRep::component_mesh_vertex_point(
        const ComponentMeshVertex& component_vertex ) const
    {
        const auto& type = component_vertex.component_id.type();
        const auto& id = component_vertex.component_id.id();
        const auto vertex = component_vertex.vertex;
        if ( type == Corner3D::component_type_static() )
        {
            return corner( id ).mesh().point( vertex );
        }
        if ( type == Line3D::component_type_static() )
        {
            return line( id ).mesh().point( vertex );
        }
        if ( type == Surface3D::component_type_static() )
        {
            return surface( id ).mesh().point( vertex );
        }
        return block( id ).mesh().point( vertex );
    }

    // This asks for the boundary relation from the side of the higher-dimension component and gets
    // the lower ones: a line's corners, a surface's lines, a block's surfaces.
    ComponentRange< Corner3D > BRep::boundaries( const Line3D& line ) const
    {
        return impl_->related< Corner3D >(
            Impl::Relation::boundary, line.id() );
    }
    ComponentRange< Line3D > BRep::boundaries( const Surface3D& surface ) const
    {
        return impl_->related< Line3D >(
            Impl::Relation::boundary, surface.id() );
    }
    ComponentRange< Surface3D > BRep::boundaries( const Block3D& block ) const
    {
        return impl_->related< Surface3D >(
            Impl::Relation::boundary, block.id() );
    }

    // Incidence is queried from the lower-dimension side and returns the components one dimension
    // up: lines for a corner, surfaces for a line, blocks for a surface.
    ComponentRange< Line3D > BRep::incidences( const Corner3D& corner ) const
    {
        return impl_->related< Line3D >(
            Impl::Relation::incidence, corner.id() );
    }
    ComponentRange< Surface3D > BRep::incidences( const Line3D& line ) const
    {
        return impl_->related< Surface3D >(
            Impl::Relation::incidence, line.id() );
    }
    ComponentRange< Block3D > BRep::incidences( const Surface3D& surface ) const
    {
        return impl_->related< Block3D >(
            Impl::Relation::incidence, surface.id() );
    }

    // Internal relations are asked of the host (a surface or block) and return the components
    // embedded in it, here its corners.
    ComponentRange< Corner3D > BRep::internal_corners(
        const Surface3D& surface ) const
    {
        return impl_->related< Corner3D >(
            Impl::Relation::internal, surface.id() );
    }
    ComponentRange< Corner3D > BRep::internal_corners(
        const Block3D& block ) const
    {
        return impl_->related< Corner3D >(
            Impl::Relation::internal, block.id() );
    }
    ComponentRange< Line3D > BRep::internal_lines(
        const Surface3D& surface ) const
    {
        return impl_->related< Line3D >(
            Impl::Relation::internal, surface.id() );
    }
    ComponentRange< Line3D > BRep::internal_lines( const Block3D& block ) const
    {
        return impl_->related< Line3D >( Impl::Relation::internal, block.id() );
    }
    ComponentRange< Surface3D > BRep::internal_surfaces(
        const Block3D& block ) const
    {
        return impl_->related< Surface3D >(
            Impl::Relation::internal, block.id() );
    }

    // Embedding is asked of the embedded component and returns its hosts, here the surfaces that
    // hold the corner inside them.
    ComponentRange< Surface3D > BRep::embedding_surfaces(
        const Corner3D& corner ) const
    {
        return impl_->related< Surface3D >(
            Impl::Relation::embedding, corner.id() );
    }
    ComponentRange< Block3D > BRep::embedding_blocks(
        const Corner3D& corner ) const
    {
        return impl_->related< Block3D >(
            Impl::Relation::embedding, corner.id() );
    }
    ComponentRange< Surface3D > BRep::embedding_surfaces(
        const Line3D& line ) const
    {
        return impl_->related< Surface3D >(
            Impl::Relation::embedding, line.id() );
    }
    ComponentRange< Block3D > BRep::embedding_blocks( const Line3D& line ) const
    {
        return impl_->related< Block3D >(
            Impl::Relation::embedding, line.id() );
    }
    ComponentRange< Block3D > BRep::embedding_blocks(
        const Surface3D& surface ) const
    {
        return impl_->related< Block3D >(
            Impl::Relation::embedding, surface.id() );
    }
} // namespace quarn
