#pragma once

#include <ostream>
#include <string>
#include <string_view>

#include <absl/functional/function_ref.h>

#include <corvane/basic/attribute_manager.hpp>
#include <corvane/geometry/point.hpp>

namespace quarn::detail
{
    // Pieces of the VTK XML files (ASCII data arrays) shared by the mesh
    // writers.
    [[nodiscard]] std::string xml_escaped( std::string_view text );

    // <Points> with 3 components per point; 2D points get z = 0.
    void write_vtk_points( std::ostream& file, index_t nb_points,
        local_index_t dimension,
        absl::FunctionRef< double( index_t, local_index_t ) > coordinate );

    // One DataArray per attribute of a type VTK can show: double, int,
    // index_t, bool (as UInt8), Point<3> and Vector<3> (3 components).
    // Other types and the mesh's own bookkeeping attributes are left out.
    void write_vtk_attributes( std::ostream& file,
        const AttributeManager& attributes, index_t nb_elements );

    // An Int64 array named `name` of `nb` values.
    void write_vtk_indices( std::ostream& file, std::string_view name,
        index_t nb, absl::FunctionRef< std::uint64_t( index_t ) > value );
} // namespace quarn::detail
