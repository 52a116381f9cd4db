#include <quarn/numerics/scalar_function/data_constraints_manager.hpp>
#include <quarn/numerics/scalar_function/numerics_scalar_function_library.hpp>

#include <quarn/common/metric/constant_metric.hpp>

int main()
{
    quarn::NumericsScalarFunctionLibrary::initialize();
    quarn::DataConstraintsManager< 2 > data;
    data.add_data_point( quarn::Point< 2 > { { 1., 2. } }, 3., 1. );
    const quarn::ConstantMetric< 3 > metric { 2. };
    const auto length = metric.length(
        quarn::Point< 3 > {}, quarn::Vector< 3 > { { 1., 0., 0. } } );
    return data.nb_data_points() == 1 && data.data_points_mean_value() == 3.
            && length == 2.
        ? 0
        : 1;
}
