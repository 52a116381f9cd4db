/*
 * A regular grid that also owns one attribute manager for its cells and one for its grid vertices.
 * Both are sized once from the grid's counts at construction and reached through const accessors
 * that still allow changes.
 */
#include <corvane/mesh/light_regular_grid.hpp>

namespace quarn
{
    template < index_t dimension >
    LightRegularGrid< dimension >::LightRegularGrid(
        const Point< dimension >& origin,
        const std::array< index_t, dimension >& cells_number,
        const std::array< double, dimension >& cells_length )
        : Grid< dimension >( origin, cells_number, cells_length )
        , cell_attributes_ { std::make_unique< AttributeManager >() }
        , vertex_attributes_ { std::make_unique< AttributeManager >() }
    {
        // Sizing here gives every cell and grid vertex an attribute slot before any attribute is
        // created.
        cell_attributes_->resize( this->nb_cells() );
        vertex_attributes_->resize( this->nb_grid_vertices() );
    }

    // Moving transfers ownership of both managers; a moved-from grid is left with null managers.
    template < index_t dimension >
    LightRegularGrid< dimension >::LightRegularGrid(
        LightRegularGrid&& other ) noexcept = default;

    template < index_t dimension >
    LightRegularGrid< dimension >& LightRegularGrid< dimension >::operator=(
        LightRegularGrid&& other ) noexcept = default;

    template < index_t dimension >
    LightRegularGrid< dimension >::~LightRegularGrid() = default;

    // A const grid still hands out a mutable manager, because the manager lives behind a pointer.
    template < index_t dimension >
    AttributeManager&
    LightRegularGrid< dimension >::cell_attribute_manager() const
    {
        return *cell_attributes_;
    }

    template < index_t dimension >
    AttributeManager&
    LightRegularGrid< dimension >::grid_vertex_attribute_manager() const
    {
        return *vertex_attributes_;
    }

    template class LightRegularGrid< 2 >;
    template class LightRegularGrid< 3 >;
} // namespace quarn
