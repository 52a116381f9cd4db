/*
 * Declares storage for tangential data, each a position, a direction vector and a weight, reached
 * by index. The storage lives in a private Impl held through a unique_ptr, so copying is deleted
 * and moving transfers the store. DataConstraintsManager inherits this class alongside the
 * value-point and gradient stores, so solvers read these directions through that combined manager.
 */
#pragma once

#include <memory>

#include <corvane/geometry/point.hpp>
#include <corvane/geometry/vector.hpp>
#include <corvane/mesh/point_set.hpp>

namespace quarn
{
    // Directions along which the function is known to be constant, stored
    // as given for callers; the solvers do not use them.
    template < index_t dimension >
    class TangentialDataManager
    {
    public:
        TangentialDataManager();
        TangentialDataManager( const TangentialDataManager& ) = delete;
        TangentialDataManager& operator=( const TangentialDataManager& )
            = delete;
        TangentialDataManager( TangentialDataManager&& other ) noexcept;
        // Virtual because DataConstraintsManager derives from this class as well as from the
        // value-point and gradient stores.
        virtual ~TangentialDataManager();

        index_t add_tangential_data( const Point< dimension >& position,
            const Vector< dimension >& direction, double weight );
        void remove_tangential_data( index_t index );

        [[nodiscard]] index_t nb_tangential_data() const;
        [[nodiscard]] const Point< dimension >& tangential_data_position(
            index_t index ) const;
        [[nodiscard]] const Vector< dimension >& tangential_data_direction(
            index_t index ) const;
        [[nodiscard]] double tangential_data_weight( index_t index ) const;
        [[nodiscard]] const PointSet< dimension >&
        tangential_data_points() const;

    private:
        class Impl;
        std::unique_ptr< Impl > impl_;
    };
} // namespace quarn
