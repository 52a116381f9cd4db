#pragma once

#include <corvane/geometry/bounding_box.hpp>

#include <quarn/numerics/scalar_function/data_points_manager.hpp>
#include <quarn/numerics/scalar_function/gradient_data_manager.hpp>
#include <quarn/numerics/scalar_function/tangential_data_manager.hpp>

namespace quarn
{
    // Every data constraint of an implicit function, as the solvers read it.
    template < index_t dimension >
    class DataConstraintsManager : public DataPointsManager< dimension >,
                                   public GradientDataManager< dimension >,
                                   public TangentialDataManager< dimension >
    {
    public:
        DataConstraintsManager();
        DataConstraintsManager( DataConstraintsManager&& other ) noexcept;
        ~DataConstraintsManager() override;

        // The box of all value, gradient and tangential points; empty
        // without data.
        [[nodiscard]] BoundingBox< dimension > data_bounding_box() const;
    };
} // namespace quarn
