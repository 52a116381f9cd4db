#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include <absl/functional/function_ref.h>

#include <corvane/basic/attribute_manager.hpp>
#include <corvane/mesh/mesh_element.hpp>

namespace quarn::detail
{
    // The cells of a .vtu file: each polyhedron's vertices in VTK's order,
    // which is the solid's except for prisms, whose triangles VTK turns the
    // other way.
    struct UnstructuredGridCells
    {
        void add_polyhedron(
            PolyhedronType type, const PolyhedronVertices& vertices );

        std::vector< std::uint64_t > connectivity;
        std::vector< std::uint64_t > offsets;
        std::vector< PolyhedronType > types;
    };

    // Points always have 3 coordinates. The file appears complete or not at
    // all; failures throw CorvaneException naming `operation`.
    void save_unstructured_grid_vtu( std::string_view operation,
        std::string_view filename, index_t nb_points,
        absl::FunctionRef< double( index_t, local_index_t ) > coordinate,
        const AttributeManager& point_attributes,
        const UnstructuredGridCells& cells,
        const AttributeManager& cell_attributes );
} // namespace quarn::detail
