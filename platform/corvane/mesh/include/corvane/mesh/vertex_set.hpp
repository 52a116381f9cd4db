#pragma once

#include <memory>

#include <corvane/basic/attribute_manager.hpp>
#include <corvane/basic/common.hpp>

namespace quarn
{
    class VertexSetBuilder;

    // Base of every mesh: a number of vertices and their attributes.
    // Attributes can be added to a mesh that is otherwise read-only, hence
    // the attribute manager is reachable from a const mesh.
    class VertexSet
    {
        friend class VertexSetBuilder;

    public:
        VertexSet( const VertexSet& ) = delete;
        VertexSet& operator=( const VertexSet& ) = delete;
        VertexSet( VertexSet&& ) noexcept;
        VertexSet& operator=( VertexSet&& ) noexcept;
        virtual ~VertexSet();

        [[nodiscard]] index_t nb_vertices() const;
        [[nodiscard]] AttributeManager& vertex_attribute_manager() const;

    protected:
        VertexSet();

    private:
        std::unique_ptr< AttributeManager > vertex_attributes_;
    };
} // namespace quarn
