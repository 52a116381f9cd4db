#pragma once

#include <memory>

#include <corvane/basic/uuid.hpp>
#include <corvane/model/block.hpp>
#include <corvane/model/component_range.hpp>
#include <corvane/model/corner.hpp>
#include <corvane/model/line.hpp>
#include <corvane/model/surface.hpp>
#include <corvane/model/vertex_identifier.hpp>

namespace quarn
{
    // A boundary representation: corners, lines, surfaces and blocks, each
    // with its own mesh, the relations between them, and the unique vertices
    // that join their meshes.
    //
    // Relations: a component's boundaries are the components of the kind
    // below it that close it (the corners ending a line, the lines around a
    // surface, the surfaces around a block); incidences are the reverse.
    // Internal components lie inside a component of a higher kind without
    // bounding it (a well line inside a block, a fault line on a surface);
    // the embedding components are the reverse. Lists keep the order in
    // which relations were added; components keep their creation order.
    class BRep : public VertexIdentifier
    {
        friend class BRepBuilder;

    public:
        BRep();
        BRep( BRep&& ) noexcept;
        BRep& operator=( BRep&& ) noexcept;
        ~BRep();

        [[nodiscard]] index_t nb_corners() const;
        [[nodiscard]] index_t nb_lines() const;
        [[nodiscard]] index_t nb_surfaces() const;
        [[nodiscard]] index_t nb_blocks() const;

        [[nodiscard]] ComponentRange< Corner3D > corners() const;
        [[nodiscard]] ComponentRange< Line3D > lines() const;
        [[nodiscard]] ComponentRange< Surface3D > surfaces() const;
        [[nodiscard]] ComponentRange< Block3D > blocks() const;

        // Lookups by identifier throw std::out_of_range for an unknown one.
        [[nodiscard]] const Corner3D& corner( const uuid& id ) const;
        [[nodiscard]] const Line3D& line( const uuid& id ) const;
        [[nodiscard]] const Surface3D& surface( const uuid& id ) const;
        [[nodiscard]] const Block3D& block( const uuid& id ) const;
        [[nodiscard]] bool has_component( const uuid& id ) const;

        // The point of a vertex of any component's mesh.
        [[nodiscard]] const Point< 3 >& component_mesh_vertex_point(
            const ComponentMeshVertex& component_vertex ) const;

        [[nodiscard]] ComponentRange< Corner3D > boundaries(
            const Line3D& line ) const;
        [[nodiscard]] ComponentRange< Line3D > boundaries(
            const Surface3D& surface ) const;
        [[nodiscard]] ComponentRange< Surface3D > boundaries(
            const Block3D& block ) const;

        [[nodiscard]] ComponentRange< Line3D > incidences(
            const Corner3D& corner ) const;
        [[nodiscard]] ComponentRange< Surface3D > incidences(
            const Line3D& line ) const;
        [[nodiscard]] ComponentRange< Block3D > incidences(
            const Surface3D& surface ) const;

        [[nodiscard]] ComponentRange< Corner3D > internal_corners(
            const Surface3D& surface ) const;
        [[nodiscard]] ComponentRange< Corner3D > internal_corners(
            const Block3D& block ) const;
        [[nodiscard]] ComponentRange< Line3D > internal_lines(
            const Surface3D& surface ) const;
        [[nodiscard]] ComponentRange< Line3D > internal_lines(
            const Block3D& block ) const;
        [[nodiscard]] ComponentRange< Surface3D > internal_surfaces(
            const Block3D& block ) const;

        [[nodiscard]] ComponentRange< Surface3D > embedding_surfaces(
            const Corner3D& corner ) const;
        [[nodiscard]] ComponentRange< Block3D > embedding_blocks(
            const Corner3D& corner ) const;
        [[nodiscard]] ComponentRange< Surface3D > embedding_surfaces(
            const Line3D& line ) const;
        [[nodiscard]] ComponentRange< Block3D > embedding_blocks(
            const Line3D& line ) const;
        [[nodiscard]] ComponentRange< Block3D > embedding_blocks(
            const Surface3D& surface ) const;

    private:
        class Impl;
        std::unique_ptr< Impl > impl_;
    };
} // namespace quarn
