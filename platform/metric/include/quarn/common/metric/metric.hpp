#pragma once

#include <corvane/basic/common.hpp>
#include <corvane/geometry/point.hpp>
#include <corvane/geometry/vector.hpp>

namespace quarn
{
    // The target element size of a mesh, which may vary with the position and
    // the direction. Frame fields are rescaled vertex by vertex from parallel
    // loops, so every implementation must answer `length` from several
    // threads at once: keep it free of mutable state, or guard that state.
    template < index_t dimension >
    class Metric
    {
    public:
        virtual ~Metric();

        // The target length at `point` along `unit_direction`.
        [[nodiscard]] virtual double length( const Point< dimension >& point,
            const Vector< dimension >& unit_direction ) const = 0;

    protected:
        Metric() = default;
        Metric( const Metric& ) = default;
        Metric( Metric&& ) noexcept = default;
        Metric& operator=( const Metric& ) = default;
        Metric& operator=( Metric&& ) noexcept = default;
    };

    extern template class Metric< 3 >;
} // namespace quarn
