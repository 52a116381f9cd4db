#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include <absl/functional/function_ref.h>

#include <corvane/basic/attribute_manager.hpp>

namespace quarn::detail
{
    // The cells of a .vtp file, all of one section: "Verts" (points),
    // "Lines" or "Polys".
    struct PolyDataCells
    {
        std::string_view section;
        std::vector< std::uint64_t > connectivity;
        std::vector< std::uint64_t > offsets;
    };

    void save_polydata_vtp( std::string_view operation,
        std::string_view filename, index_t nb_points, local_index_t dimension,
        absl::FunctionRef< double( index_t, local_index_t ) > coordinate,
        const AttributeManager& point_attributes, const PolyDataCells& cells,
        const AttributeManager& cell_attributes, bool binary = false );
} // namespace quarn::detail
