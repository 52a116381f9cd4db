#pragma once

#include <cstdint>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

#include <absl/functional/function_ref.h>

#include <corvane/basic/attribute_manager.hpp>
#include <corvane/geometry/point.hpp>
#include <corvane/mesh/grid.hpp>

namespace quarn::detail
{
    // Pieces of the VTK XML files shared by the mesh writers. Data arrays
    // are written as ASCII text, or, given appended data, stored there in
    // binary and only referred to by offset in the XML.
    [[nodiscard]] std::string xml_escaped( std::string_view text );

    // The binary arrays of one file, written after its XML as raw appended
    // data: each array a UInt64 header and its bytes, zlib-compressed in
    // blocks when the platform has zlib.
    class VtkAppendedData
    {
    public:
        // The attributes of <VTKFile> that describe how arrays are stored.
        [[nodiscard]] static std::string_view file_attributes();

        // Stores the array and returns its offset in the appended data.
        std::uint64_t add( std::span< const std::byte > bytes );

        // <AppendedData>, to be written before </VTKFile>.
        void write( std::ostream& file ) const;

    private:
        std::string data_;
    };

    // <Points> with 3 components per point; 2D points get z = 0.
    void write_vtk_points( std::ostream& file, index_t nb_points,
        local_index_t dimension,
        absl::FunctionRef< double( index_t, local_index_t ) > coordinate,
        VtkAppendedData* appended = nullptr );

    // One DataArray per attribute of a type VTK can show: double, int,
    // index_t, bool (as UInt8), Point<3> and Vector<3> (3 components).
    // Other types and the mesh's own bookkeeping attributes are left out.
    void write_vtk_attributes( std::ostream& file,
        const AttributeManager& attributes, index_t nb_elements,
        VtkAppendedData* appended = nullptr );

    // The Origin and Spacing attributes of <ImageData> for a grid, at full
    // precision. VTK images are 3D: a 2D grid is one layer thick.
    template < index_t dimension >
    [[nodiscard]] std::string vtk_image_placement(
        const Grid< dimension >& grid );

    // An Int64 array named `name` of `nb` values.
    void write_vtk_indices( std::ostream& file, std::string_view name,
        index_t nb, absl::FunctionRef< std::uint64_t( index_t ) > value,
        VtkAppendedData* appended = nullptr );
} // namespace quarn::detail
