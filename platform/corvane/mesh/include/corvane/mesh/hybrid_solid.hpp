/*
 * Stores what is specific to each polyhedron of a mixed solid: its kind and the start offsets of
 * its vertices and facet adjacencies in SolidMesh's flat arrays. SolidMesh keeps the arrays, and
 * calls append_layout, compact_layout and reserve_layout as polyhedra are added, deleted or
 * reserved.
 */
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include <corvane/mesh/solid_mesh.hpp>

namespace quarn
{
    // A solid mixing tetrahedra, hexahedra, prisms and pyramids. Each polyhedron records its
    // kind and where its vertices and adjacencies start.
    template < index_t dimension >
    class HybridSolid : public SolidMesh< dimension >
    {
    public:
        HybridSolid();
        HybridSolid( HybridSolid&& ) noexcept;
        HybridSolid& operator=( HybridSolid&& ) noexcept;
        ~HybridSolid() override;

        [[nodiscard]] static std::unique_ptr< HybridSolid > create();

        [[nodiscard]] static std::string_view type_name_static();
        [[nodiscard]] std::string_view type_name() const override;

        [[nodiscard]] PolyhedronType polyhedron_type(
            index_t polyhedron ) const override
        {
            // No bounds check is made here, so polyhedron must be below nb_polyhedra.
            return types_[polyhedron];
        }

    protected:
        [[nodiscard]] index_t vertex_offset( index_t polyhedron ) const override
        {
            // SolidMesh's polyhedron_vertex adds the local vertex id to this offset to index its
            // vertex array.
            return vertex_offsets_[polyhedron];
        }
        [[nodiscard]] index_t facet_offset( index_t polyhedron ) const override
        {
            // SolidMesh's polyhedron_adjacent adds the local facet id to this offset, one
            // adjacency slot per facet.
            return facet_offsets_[polyhedron];
        }
        void append_layout( PolyhedronType type ) override;
        // to_delete is read with one flag per polyhedron.
        void compact_layout( const std::vector< bool >& to_delete ) override;
        void reserve_layout( index_t nb_polyhedra ) override;

    private:
        std::vector< PolyhedronType > types_;
        std::vector< index_t > vertex_offsets_;
        std::vector< index_t > facet_offsets_;
    };

    // Only the 3D solid is instantiated.
    extern template class HybridSolid< 3 >;
} // namespace quarn
