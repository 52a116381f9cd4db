#pragma once

#include <string_view>

#include <corvane/mesh/io/vtk_output_options.hpp>

#include <corvane/mesh/surface_mesh.hpp>

namespace quarn
{
    // Writes the surface as VTK polygonal data (.vtp) with its vertex and
    // polygon attributes, like save_solid_mesh_vtu; 2D points get z = 0.
    template < index_t dimension >
    void save_surface_mesh_vtp( const SurfaceMesh< dimension >& surface,
        std::string_view filename, const VtkOutputOptions& options = {} );
} // namespace quarn
