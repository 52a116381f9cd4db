#pragma once

#include <array>
#include <memory>
#include <string_view>

#include <corvane/basic/attribute.hpp>
#include <corvane/geometry/nn_search.hpp>
#include <corvane/geometry/point.hpp>
#include <corvane/mesh/tetrahedral_solid.hpp>
#include <corvane/model/brep.hpp>
#include <quarn/common/metric/metric.hpp>
#include <quarn/numerics/frame_field/frame_field.hpp>
#include <quarn/numerics/frame_field/frame_field_parameterization.hpp>

#include "parametric_charts.hpp"

namespace quarn
{
    namespace detail
    {
        // The parameterization's state and stages, run one by one by the
        // library's own tests; FrameFieldParameterization is its public face.
        class FrameFieldParameterizationImpl
        {
        public:
            FrameFieldParameterizationImpl(
                FrameField& frame_field, const Metric< 3 >& metric );
            FrameFieldParameterizationImpl(
                const FrameFieldParameterizationImpl& )
                = delete;
            FrameFieldParameterizationImpl& operator=(
                const FrameFieldParameterizationImpl& )
                = delete;
            ~FrameFieldParameterizationImpl();

            void compute_parameterization();

            // Whether compute_parameterization stretches the frame axes so
            // that their displacements close around triangles (on by
            // default); off, every axis keeps the target size.
            void set_scale_correction( bool enabled )
            {
                scale_correction_ = enabled;
            }

            // What the extraction reads once compute_parameterization has
            // run.
            [[nodiscard]] ParametricCharts charts() const
            {
                return { frame_field_, metric_, *corners_, *singularities_,
                    *vertex_search_ };
            }

            [[nodiscard]] FrameField& frame_field() const
            {
                return frame_field_;
            }
            [[nodiscard]] const Metric< 3 >& metric() const
            {
                return metric_;
            }
            [[nodiscard]] const BRep& brep() const
            {
                return brep_;
            }
            [[nodiscard]] const TetrahedralSolid< 3 >& solid() const
            {
                return solid_;
            }
            [[nodiscard]] const VariableAttribute< TetrahedronCorners >&
            corners() const
            {
                return *corners_;
            }
            [[nodiscard]] const VariableAttribute< bool >& singularities() const
            {
                return *singularities_;
            }
            // Over the points of the solid's vertices, in vertex order.
            [[nodiscard]] const NNSearch< 3 >& vertex_search() const
            {
                return *vertex_search_;
            }

        private:
            class PGP3D;

            FrameField& frame_field_;
            const Metric< 3 >& metric_;
            const BRep& brep_;
            const TetrahedralSolid< 3 >& solid_;
            std::shared_ptr< VariableAttribute< TetrahedronCorners > > corners_;
            std::shared_ptr< VariableAttribute< bool > > singularities_;
            std::unique_ptr< NNSearch< 3 > > vertex_search_;
            bool scale_correction_ { true };
        };
    } // namespace detail

    // Defined here so that the pipeline, which runs the extraction on the
    // public object's charts, sees them.
    class FrameFieldParameterization::Impl
        : public detail::FrameFieldParameterizationImpl
    {
    public:
        using FrameFieldParameterizationImpl::FrameFieldParameterizationImpl;
    };
} // namespace quarn
