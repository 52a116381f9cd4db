#pragma once

#include <array>
#include <span>

#include <corvane/basic/common.hpp>
#include <quarn/numerics/core/linear_solver_settings.hpp>

namespace quarn::detail
{
    // The variables of a mesh system, by vertex (see
    // set_linear_solver_vertex_blocks).
    struct VertexBlocks
    {
        index_t block_size { 0 };
        index_t nb_vertices { 0 };
        internal::VertexMesh mesh { internal::VertexMesh::solid };
        // Variables 2k and 2k+1 are the real and imaginary parts of vertex
        // k's unknown (see set_linear_solver_complex_vertices).
        bool complex_parts { false };
        // Where the vertices lie, one point each, or none (see
        // set_linear_solver_vertex_points): held by the solver.
        std::span< const std::array< double, 3 > > points;

        // Vertex of a variable, or NO_ID for the variables after the
        // vertices' own.
        [[nodiscard]] index_t vertex( index_t variable ) const
        {
            if ( block_size == 0 || variable / block_size >= nb_vertices )
            {
                return NO_ID;
            }
            return variable / block_size;
        }
    };
} // namespace quarn::detail
