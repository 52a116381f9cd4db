#pragma once

#include <memory>
#include <string_view>

#include <corvane/basic/common.hpp>
#include <corvane/model/line.hpp>
#include <corvane/model/surface.hpp>

namespace quarn
{
    class FrameField;

    // Computes every frame of a frame field: a field that varies as little
    // as possible along the solid's edges while, at constrained vertices, one
    // axis follows a line tangent, a surface normal or a given direction.
    // Register constraints, then call smooth_frame_field once. The frame
    // field must outlive the smoother.
    class FrameFieldSmoother
    {
    public:
        explicit FrameFieldSmoother( FrameField& frame_field );
        FrameFieldSmoother( FrameFieldSmoother&& other ) noexcept;
        FrameFieldSmoother( const FrameFieldSmoother& ) = delete;
        FrameFieldSmoother& operator=( const FrameFieldSmoother& ) = delete;
        ~FrameFieldSmoother();

        // Every vertex of every line (surface) of the model.
        void add_lines_constraint( double weight );
        void add_surfaces_constraint( double weight );
        void add_brep_constraint( double weight );
        void add_line_constraint( const Line3D& line, double weight );
        void add_surface_constraint( const Surface3D& surface, double weight );
        void add_line_vertex_constraint(
            const Line3D& line, index_t vertex, double weight );
        void add_surface_vertex_constraint(
            const Surface3D& surface, index_t vertex, double weight );
        // Aligns the interior vertices of every block whose mesh carries the
        // named double vertex attribute with the attribute's gradient.
        void add_gradient_constraint(
            std::string_view attribute_name, double weight );

        // Without any registration, the lines and surfaces constrain with
        // weight 1.
        void smooth_frame_field();

    private:
        class Impl;
        std::unique_ptr< Impl > impl_;
    };
} // namespace quarn
