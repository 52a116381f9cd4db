#pragma once

#include <corvane/model/vertex_identifier.hpp>

namespace quarn
{
    // Creates unique vertices and links component mesh vertices to them.
    class VertexIdentifierBuilder
    {
    public:
        explicit VertexIdentifierBuilder( VertexIdentifier& identifier );

        // Returns the index of the first new unique vertex.
        index_t create_unique_vertex();
        index_t create_unique_vertices( index_t nb );

        // Links the mesh vertex to `unique_vertex`, unlinking it from any
        // other first. The component must belong to the model.
        void set_unique_vertex( const ComponentMeshVertex& component_vertex,
            index_t unique_vertex );
        void unset_unique_vertex( const ComponentMeshVertex& component_vertex );

        // Rebuilds the reverse lists of one component after its mesh lost
        // or reordered vertices (the mesh's own links followed it).
        void update_unique_vertices( const ComponentID& component );

    protected:
        // Starts following the links stored on a component's mesh; a mesh
        // that already carries links (a copy) keeps them.
        void register_component(
            const ComponentID& component, const VertexSet& mesh );
        void unregister_component( const ComponentID& component );

    private:
        VertexIdentifier& identifier_;
    };
} // namespace quarn
