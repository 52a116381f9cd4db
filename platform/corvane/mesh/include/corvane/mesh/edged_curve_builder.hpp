#pragma once

#include <memory>

#include <corvane/geometry/point.hpp>
#include <corvane/mesh/edged_curve.hpp>
#include <corvane/mesh/graph_builder.hpp>

namespace quarn
{
    template < index_t dimension >
    class EdgedCurveBuilder : public GraphBuilder
    {
    public:
        explicit EdgedCurveBuilder( EdgedCurve< dimension >& curve );

        [[nodiscard]] static std::unique_ptr< EdgedCurveBuilder > create(
            EdgedCurve< dimension >& curve );

        // Returns the new vertex's index (the former vertex count).
        index_t create_point( const Point< dimension >& point );
        void set_point( index_t vertex, const Point< dimension >& point );

    private:
        EdgedCurve< dimension >& curve_;
    };

    extern template class EdgedCurveBuilder< 2 >;
    extern template class EdgedCurveBuilder< 3 >;
} // namespace quarn
