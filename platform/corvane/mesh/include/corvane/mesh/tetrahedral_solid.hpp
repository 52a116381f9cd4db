#pragma once

#include <memory>
#include <string_view>

#include <corvane/geometry/tetrahedron.hpp>
#include <corvane/mesh/solid_mesh.hpp>

namespace quarn
{
    // A solid of tetrahedra only: four vertices and four adjacencies per
    // polyhedron, at fixed strides, with no per-element layout data.
    template < index_t dimension >
    class TetrahedralSolid : public SolidMesh< dimension >
    {
    public:
        TetrahedralSolid();
        TetrahedralSolid( TetrahedralSolid&& ) noexcept;
        TetrahedralSolid& operator=( TetrahedralSolid&& ) noexcept;
        ~TetrahedralSolid() override;

        [[nodiscard]] static std::unique_ptr< TetrahedralSolid > create();

        [[nodiscard]] static std::string_view type_name_static();
        [[nodiscard]] std::string_view type_name() const override;

        [[nodiscard]] PolyhedronType polyhedron_type(
            index_t /*polyhedron*/ ) const override
        {
            return PolyhedronType::tetrahedron;
        }

        // The tetrahedron's corners in its local vertex order.
        [[nodiscard]] Tetrahedron tetrahedron( index_t polyhedron ) const;

    protected:
        [[nodiscard]] index_t vertex_offset( index_t polyhedron ) const override
        {
            return 4 * polyhedron;
        }
        [[nodiscard]] index_t facet_offset( index_t polyhedron ) const override
        {
            return 4 * polyhedron;
        }
        void append_layout( PolyhedronType type ) override;
        void compact_layout( const std::vector< bool >& to_delete ) override;
        void reserve_layout( index_t nb_polyhedra ) override;
    };

    extern template class TetrahedralSolid< 3 >;
} // namespace quarn
