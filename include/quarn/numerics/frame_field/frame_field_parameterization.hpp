#pragma once

#include <memory>

#include <corvane/model/brep.hpp>

namespace quarn
{
    class FrameField;
    template < index_t dimension >
    class Metric;

    // A seamless parameterization of a smoothed frame field, and the
    // hexahedral model extracted from it.
    //
    // Every solid vertex gets three parametric coordinates, one per frame
    // axis, that change along an edge by the edge's projection on the axes
    // in units of the metric's target size, stretched by up to 35 % where
    // the field turns so that the coordinates fit together around each
    // triangle: integer iso-values become the corners of hexahedra. The
    // result lives in two attributes of the frame field's solid while this
    // object lives: "Frame Parameterization at corners" (per tetrahedron)
    // and "Frame Parameterization Singularities" (per facet).
    //
    // The frame field's directions are rescaled in place: by the inverse
    // metric and the stretch in compute_parameterization, by the metric in
    // extract_elements, and back to unit length by the destructor. The frame
    // field and the metric must outlive this object.
    class FrameFieldParameterization
    {
    public:
        FrameFieldParameterization(
            FrameField& frame_field, const Metric< 3 >& metric );
        FrameFieldParameterization( FrameFieldParameterization&& ) noexcept;
        FrameFieldParameterization( const FrameFieldParameterization& )
            = delete;
        FrameFieldParameterization& operator=(
            const FrameFieldParameterization& )
            = delete;
        FrameFieldParameterization& operator=( FrameFieldParameterization&& )
            = delete;
        ~FrameFieldParameterization();

        // May be called again: coordinates are recomputed, facets marked
        // singular by an earlier call stay marked.
        void compute_parameterization();

        // A new model with the input's components whose blocks are meshed
        // with hexahedra. Expects compute_parameterization to have run.
        [[nodiscard]] BRep extract_elements() const;

    private:
        class Impl;
        std::unique_ptr< Impl > impl_;
    };
} // namespace quarn
