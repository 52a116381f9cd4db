#pragma once

#include <vector>

#include <corvane/basic/common.hpp>

namespace quarn
{
    class VertexSet;

    // The only way to add or remove vertices of a mesh.
    class VertexSetBuilder
    {
    public:
        virtual ~VertexSetBuilder() = default;

        // Returns the index of the first new vertex (the former count).
        index_t create_vertex();
        index_t create_vertices( index_t nb );

        // Deletes the flagged vertices (one flag per vertex) and compacts the
        // indices; every vertex attribute follows. Returns the new index of
        // each old vertex, NO_ID for the deleted ones. Builders of meshes
        // with elements also delete the elements using a deleted vertex.
        virtual std::vector< index_t > delete_vertices(
            const std::vector< bool >& to_delete );

    protected:
        explicit VertexSetBuilder( VertexSet& mesh )
            : mesh_( mesh )
        {
        }

    private:
        VertexSet& mesh_;
    };

    // Old-to-new indices after removing the flagged elements of a store of
    // `nb_elements`; NO_ID for the removed ones.
    [[nodiscard]] std::vector< index_t > mapping_after_deletion(
        const std::vector< bool >& to_delete, index_t nb_elements );
} // namespace quarn
