#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include <corvane/basic/uuid.hpp>
#include <corvane/model/component_type.hpp>

namespace quarn
{
    class BRep;
    class BRepBuilder;

    // What every model component has: an identifier, a name and one mesh
    // it owns. Only the model and its builder change them.
    template < typename Mesh >
    class ModelComponent
    {
        friend class BRep;
        friend class BRepBuilder;

    public:
        ModelComponent( const ModelComponent& ) = delete;
        ModelComponent& operator=( const ModelComponent& ) = delete;
        virtual ~ModelComponent() = default;

        [[nodiscard]] const uuid& id() const
        {
            return id_;
        }
        [[nodiscard]] ComponentID component_id() const
        {
            return { type_, id_ };
        }
        [[nodiscard]] std::string_view name() const
        {
            return name_;
        }
        [[nodiscard]] const Mesh& mesh() const
        {
            return *mesh_;
        }
        [[nodiscard]] const Mesh& get_mesh() const
        {
            return *mesh_;
        }

    protected:
        ModelComponent( ComponentType type, std::unique_ptr< Mesh > mesh )
            : type_( std::move( type ) )
            , mesh_( std::move( mesh ) )
        {
        }

    private:
        [[nodiscard]] Mesh& modifiable_mesh()
        {
            return *mesh_;
        }
        // Hands back the replaced mesh so that the caller can unlink it.
        std::unique_ptr< Mesh > replace_mesh( std::unique_ptr< Mesh > mesh )
        {
            std::swap( mesh_, mesh );
            return mesh;
        }
        void set_name( std::string_view name )
        {
            name_ = name;
        }

        uuid id_;
        ComponentType type_;
        std::string name_;
        std::unique_ptr< Mesh > mesh_;
    };
} // namespace quarn
