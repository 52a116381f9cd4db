// Registers value, gradient and tangential data on folded layers and prints
// what the data manager holds: the first step of every implicit model.
#include <cmath>
#include <cstdio>
#include <numbers>

#include <corvane/basic/logger.hpp>
#include <corvane/basic/timer.hpp>

#include <quarn/numerics/scalar_function/data_constraints_manager.hpp>
#include <quarn/numerics/scalar_function/numerics_scalar_function_library.hpp>

namespace
{
    // Horizons z = level + amplitude * sin( 2 pi x / wavelength ), sampled on
    // a regular xy pattern: the value of a point is its horizon's level.
    void add_folded_layers( quarn::DataConstraintsManager< 3 >& data )
    {
        constexpr double AMPLITUDE = 0.15;
        constexpr double WAVELENGTH = 2.;
        constexpr int SAMPLES = 12;
        for ( const double level : { 0.25, 0.5, 0.75 } )
        {
            for ( int i = 0; i < SAMPLES; ++i )
            {
                for ( int j = 0; j < SAMPLES; ++j )
                {
                    const double x = ( i + 0.5 ) / SAMPLES;
                    const double y = ( j + 0.5 ) / SAMPLES;
                    const double phase = 2 * std::numbers::pi * x / WAVELENGTH;
                    const double z = level + AMPLITUDE * std::sin( phase );
                    data.add_data_point(
                        quarn::Point< 3 > { { x, y, z } }, level, 1. );
                    if ( i % 4 == 0 && j % 4 == 0 )
                    {
                        // The function grows across the layers, normal to them.
                        const double slope = AMPLITUDE * 2 * std::numbers::pi
                            / WAVELENGTH * std::cos( phase );
                        data.add_gradient_data(
                            quarn::Point< 3 > { { x, y, z } },
                            quarn::Vector< 3 > { { -slope, 0., 1. } }, 1. );
                        data.add_tangential_data(
                            quarn::Point< 3 > { { x, y, z } },
                            quarn::Vector< 3 > { { 0., 1., 0. } }, 1. );
                    }
                }
            }
        }
    }
} // namespace

int main()
{
    quarn::NumericsScalarFunctionLibrary::initialize();
    const quarn::Timer timer;
    quarn::DataConstraintsManager< 3 > data;
    add_folded_layers( data );

    const auto box = data.data_bounding_box();
    std::printf( "value points:      %u\n", data.nb_data_points() );
    std::printf( "gradient data:     %u\n", data.nb_gradient_data() );
    std::printf( "tangential data:   %u\n", data.nb_tangential_data() );
    std::printf( "mean value:        %g\n", data.data_points_mean_value() );
    std::printf( "max weight:        %g\n", data.data_points_max_weight() );
    std::printf( "bounding box:      [%s] - [%s]\n", box.min().string().c_str(),
        box.max().string().c_str() );
    std::printf( "registered in:     %s\n", timer.duration().c_str() );
    return 0;
}
