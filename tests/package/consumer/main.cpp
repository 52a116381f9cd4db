/*
 * Small program that uses the scalar-function and frame-field libraries through their public
 * headers and turns the result into its exit code. It returns 0 only if every check in the final
 * expression holds, so any nonzero exit means the package is unusable.
 */
#include <quarn/numerics/scalar_function/data_constraints_manager.hpp>
#include <quarn/numerics/scalar_function/numerics_scalar_function_library.hpp>

#include <cmath>

#include <corvane/model/brep_primitives.hpp>
#include <quarn/common/metric/constant_metric.hpp>
#include <quarn/numerics/frame_field/frame_field.hpp>
#include <quarn/numerics/frame_field/frame_field_smoother.hpp>
#include <quarn/numerics/frame_field/numerics_frame_field_library.hpp>

int main()
{
    quarn::NumericsScalarFunctionLibrary::initialize();
    quarn::DataConstraintsManager< 2 > data;
    data.add_data_point( quarn::Point< 2 > { { 1., 2. } }, 3., 1. );
    const quarn::ConstantMetric< 3 > metric { 2. };
    // Under a constant metric of 2, the unit x vector must measure exactly 2, as the exit check
    // expects.
    const auto length = metric.length(
        quarn::Point< 3 > {}, quarn::Vector< 3 > { { 1., 0., 0. } } );

    quarn::NumericsFrameFieldLibrary::initialize();
    auto brep = quarn::build_box_brep( 2 );
    quarn::FrameField frame_field { brep };
    quarn::FrameFieldSmoother smoother { frame_field };
    smoother.smooth_frame_field();
    frame_field.apply_metric( metric );
    // After the metric is applied, the first direction of vertex 0's frame must have length 2
    // within 1e-9.
    const auto scaled = frame_field.frame( 0 ).direction( 0 ).length();

    return data.nb_data_points() == 1 && data.data_points_mean_value() == 3.
            && length == 2. && std::abs( scaled - 2. ) < 1e-9
        ? 0
        : 1;
}
