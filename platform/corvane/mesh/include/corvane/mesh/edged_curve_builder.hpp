/*
 * Declares the builder of an EdgedCurve, which joins GraphBuilder's vertex and edge changes with
 * MeshPointsBuilder's point changes on the curve given at construction. Only the 2D and 3D
 * versions are instantiated.
 */
#pragma once

#include <memory>

#include <corvane/mesh/edged_curve.hpp>
#include <corvane/mesh/graph_builder.hpp>
#include <corvane/mesh/mesh_points_builder.hpp>

namespace quarn
{
    template < index_t dimension >
    class EdgedCurveBuilder : public GraphBuilder,
                              public MeshPointsBuilder< dimension >
    {
    public:
        explicit EdgedCurveBuilder( EdgedCurve< dimension >& curve );

        [[nodiscard]] static std::unique_ptr< EdgedCurveBuilder > create(
            EdgedCurve< dimension >& curve );
    };

    extern template class EdgedCurveBuilder< 2 >;
    extern template class EdgedCurveBuilder< 3 >;
} // namespace quarn
