#pragma once

#include <memory>

#include <corvane/basic/attribute_manager.hpp>
#include <corvane/mesh/grid.hpp>

namespace quarn
{
    // A regular grid that carries attributes on its cells and its vertices,
    // and nothing else: no explicit mesh is ever built.
    template < index_t dimension >
    class LightRegularGrid : public Grid< dimension >
    {
    public:
        LightRegularGrid( const Point< dimension >& origin,
            const std::array< index_t, dimension >& cells_number,
            const std::array< double, dimension >& cells_length );
        LightRegularGrid( LightRegularGrid&& other ) noexcept;
        LightRegularGrid& operator=( LightRegularGrid&& other ) noexcept;
        ~LightRegularGrid() override;

        // Reachable from a const grid: attributes may be added to a grid
        // whose geometry is read-only.
        [[nodiscard]] virtual AttributeManager& cell_attribute_manager() const;
        [[nodiscard]] virtual AttributeManager&
        grid_vertex_attribute_manager() const;

    private:
        std::unique_ptr< AttributeManager > cell_attributes_;
        std::unique_ptr< AttributeManager > vertex_attributes_;
    };

    extern template class LightRegularGrid< 2 >;
    extern template class LightRegularGrid< 3 >;
} // namespace quarn
