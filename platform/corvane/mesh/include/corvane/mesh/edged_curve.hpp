#pragma once

#include <memory>
#include <string_view>

#include <corvane/geometry/bounding_box.hpp>
#include <corvane/geometry/point.hpp>
#include <corvane/geometry/segment.hpp>
#include <corvane/mesh/graph.hpp>

namespace quarn
{
    template < index_t dimension >
    class EdgedCurveBuilder;

    // A graph whose vertices have points: polylines and networks of lines.
    template < index_t dimension >
    class EdgedCurve : public Graph
    {
        friend class EdgedCurveBuilder< dimension >;

    public:
        EdgedCurve();
        EdgedCurve( EdgedCurve&& ) noexcept;
        EdgedCurve& operator=( EdgedCurve&& ) noexcept;
        ~EdgedCurve() override;

        [[nodiscard]] static std::unique_ptr< EdgedCurve > create();
        [[nodiscard]] static std::string_view type_name_static();
        [[nodiscard]] std::string_view type_name() const override;

        [[nodiscard]] const Point< dimension >& point( index_t vertex ) const
        {
            return points_->value( vertex );
        }
        [[nodiscard]] Segment< dimension > segment( index_t edge ) const;
        [[nodiscard]] double edge_length( index_t edge ) const;
        [[nodiscard]] Point< dimension > edge_barycenter( index_t edge ) const;
        [[nodiscard]] BoundingBox< dimension > bounding_box() const;

    private:
        std::shared_ptr< VariableAttribute< Point< dimension > > > points_;
    };

    extern template class EdgedCurve< 2 >;
    extern template class EdgedCurve< 3 >;
} // namespace quarn
