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

namespace quarn
{
    // Parametric coordinates of a tetrahedron's four corners, in the order
    // of its vertices, all in the frame axes of its vertex 0.
    using TetrahedronCorners = std::array< Point< 3 >, 4 >;

    inline constexpr std::string_view PARAMETERIZATION_CORNERS_ATTRIBUTE
        = "Frame Parameterization at corners";
    inline constexpr std::string_view PARAMETERIZATION_SINGULARITIES_ATTRIBUTE
        = "Frame Parameterization Singularities";

    namespace detail
    {
        // The parameterization's state and stages, shared with the
        // extraction and run one by one by the library's own tests;
        // FrameFieldParameterization is its public face.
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

            [[nodiscard]] BRep extract_elements() const;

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
} // namespace quarn
