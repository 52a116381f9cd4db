/*
 * Declares storage for gradients known at points, each a position, a gradient vector and a weight,
 * reached by index. The storage lives in a private Impl held through a unique_ptr, so copying is
 * deleted and only moving is allowed. DataConstraintsManager inherits this store together with the
 * value-point and tangential stores, so solvers reach gradient data through that combined manager.
 */
#pragma once

#include <memory>

#include <corvane/geometry/point.hpp>
#include <corvane/geometry/vector.hpp>
#include <corvane/mesh/point_set.hpp>

namespace quarn
{
    // Gradients known at points, stored as given (neither normalised nor
    // checked) for callers; the solvers do not use them.
    template < index_t dimension >
    class GradientDataManager
    {
    public:
        GradientDataManager();
        GradientDataManager( const GradientDataManager& ) = delete;
        GradientDataManager& operator=( const GradientDataManager& ) = delete;
        GradientDataManager( GradientDataManager&& other ) noexcept;
        // Virtual because DataConstraintsManager inherits this class as one of three bases, and
        // each base needs a virtual destructor for the derived object to be destroyed through it.
        virtual ~GradientDataManager();

        index_t add_gradient_data( const Point< dimension >& position,
            const Vector< dimension >& gradient, double weight );
        void remove_gradient_data( index_t index );

        [[nodiscard]] index_t nb_gradient_data() const;
        [[nodiscard]] const Point< dimension >& gradient_data_position(
            index_t index ) const;
        [[nodiscard]] const Vector< dimension >& gradient_data_value(
            index_t index ) const;
        [[nodiscard]] double gradient_data_weight( index_t index ) const;
        [[nodiscard]] const PointSet< dimension >& gradient_data_points() const;

    private:
        class Impl;
        std::unique_ptr< Impl > impl_;
    };
} // namespace quarn
