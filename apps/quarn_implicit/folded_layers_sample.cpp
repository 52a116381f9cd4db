/*
 * Builds a fixed synthetic point set: five horizons at levels 0.2 to 0.8 in steps of 0.15, each
 * sampled at random positions from a generator with a constant seed, so every run yields the same
 * points. Each point lies on its horizon's surface and carries that level as its value. The
 * explicit instantiations for 2 and 3 let the template body stay here.
 */
#include "folded_layers_sample.hpp"

#include <cmath>
#include <numbers>
#include <random>

namespace
{
    constexpr int NB_HORIZONS = 5;
    constexpr int POINTS_PER_HORIZON_3D = 800;
    constexpr int POINTS_PER_HORIZON_2D = 60;

    // Height of horizon `level` above (x, y): a fold along x, a dip along y.
    double horizon_height( double level, double x, double y )
    {
        // At level 0.2, x 0.25 and y 0.5: 0.2 + 0.08 = 0.28; the dip term ranges over ±0.05.
        return level + 0.08 * std::sin( 2. * std::numbers::pi * x )
            + 0.1 * ( y - 0.5 );
    }
} // namespace

namespace quarn::apps
{
    template < index_t dimension >
    std::vector< ValuePoint< dimension > > folded_layers_sample()
    {
        // Points are drawn as x then y in turn, so changing the number of draws shifts every later
        // point.
        std::mt19937 generator { 2026 };
        std::uniform_real_distribution< double > unit { 0., 1. };
        const int per_horizon
            = dimension == 3 ? POINTS_PER_HORIZON_3D : POINTS_PER_HORIZON_2D;
        std::vector< ValuePoint< dimension > > points;
        points.reserve( NB_HORIZONS * per_horizon );
        for ( int horizon = 0; horizon < NB_HORIZONS; ++horizon )
        {
            const double level = 0.2 + 0.15 * horizon;
            for ( int i = 0; i < per_horizon; ++i )
            {
                ValuePoint< dimension > point;
                const double x = unit( generator );
                // In 2D, y stays at 0.5, where the dip term vanishes.
                const double y = dimension == 3 ? unit( generator ) : 0.5;
                point.position.set_value( 0, x );
                if constexpr ( dimension == 3 )
                {
                    point.position.set_value( 1, y );
                }
                // The last coordinate is the vertical one: z in 3D, the second coordinate in 2D.
                point.position.set_value(
                    dimension - 1, horizon_height( level, x, y ) );
                point.value = level;
                points.push_back( point );
            }
        }
        return points;
    }

    template std::vector< ValuePoint< 2 > > folded_layers_sample< 2 >();
    template std::vector< ValuePoint< 3 > > folded_layers_sample< 3 >();
} // namespace quarn::apps
