#pragma once

#include <string_view>

#include <corvane/mesh/io/vtk_output_options.hpp>

#include <corvane/mesh/edged_curve.hpp>

namespace quarn
{
    // Writes the curve as VTK polygonal data (.vtp) whose lines are the
    // edges, with its vertex and edge attributes, like save_solid_mesh_vtu;
    // 2D points get z = 0.
    template < index_t dimension >
    void save_edged_curve_vtp( const EdgedCurve< dimension >& curve,
        std::string_view filename, const VtkOutputOptions& options = {} );
} // namespace quarn
