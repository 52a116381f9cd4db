/*
 * Checks that each metric kind answers a large batch of random queries the same way from
 * parallel_for as from a plain loop. Exact equality of the two result vectors means concurrent
 * calls must neither share mutable state nor change rounding.
 */
#include <quarn/common/metric/constant_anisotropic_metric.hpp>
#include <quarn/common/metric/constant_metric.hpp>
#include <quarn/common/metric/metric.hpp>

#include <memory>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include <corvane/basic/parallel_for.hpp>

namespace
{
    using quarn::ConstantAnisotropicMetric;
    using quarn::ConstantMetric;
    using quarn::Frame;
    using quarn::index_t;
    using quarn::Metric;
    using quarn::Point;
    using quarn::Vector;

    // One instance of each metric kind, reached through the Metric< 3 > interface.
    std::vector< std::unique_ptr< Metric< 3 > > > every_metric()
    {
        std::vector< std::unique_ptr< Metric< 3 > > > metrics;
        metrics.push_back( std::make_unique< ConstantMetric< 3 > >( 0.3 ) );
        // (0.6, 0.8, 0) and (-0.8, 0.6, 0) are unit vectors with dot product 0, both orthogonal to
        // z, so the frame is orthonormal.
        const Frame< 3 > axes { { Vector< 3 > { { 0.6, 0.8, 0 } },
            Vector< 3 > { { -0.8, 0.6, 0 } }, Vector< 3 > { { 0, 0, 1 } } } };
        metrics.push_back( std::make_unique< ConstantAnisotropicMetric< 3 > >(
            axes, std::array< double, 3 > { 0.5, 3., 1.25 } ) );
        return metrics;
    }

    // Frame fields query the metric from parallel loops, one vertex per
    // iteration: the answers must not depend on who asks at the same time.
    TEST( Metric, ConcurrentQueriesGiveTheSerialAnswers )
    {
        // Enough queries that parallel_for has work to spread out.
        constexpr index_t NB_QUERIES = 200000;
        std::mt19937 random { 3 };
        std::normal_distribution< double > normal;
        std::vector< Point< 3 > > points;
        std::vector< Vector< 3 > > directions;
        for ( index_t q = 0; q < NB_QUERIES; q++ )
        {
            points.emplace_back( std::array< double, 3 > {
                normal( random ), normal( random ), normal( random ) } );
            directions.push_back( Vector< 3 > {
                { normal( random ), normal( random ), normal( random ) } }
                                      .normalize() );
        }
        for ( const auto& metric : every_metric() )
        {
            std::vector< double > serial( NB_QUERIES );
            for ( index_t q = 0; q < NB_QUERIES; q++ )
            {
                // The serial answers are the reference that the parallel run must reproduce
                // exactly.
                serial[q] = metric->length( points[q], directions[q] );
            }
            std::vector< double > parallel( NB_QUERIES );
            // Each iteration writes only its own slot q, so the output vector needs no locking,
            // and only the metric itself is shared.
            quarn::parallel_for( NB_QUERIES,
                [&]( index_t q )
                { parallel[q] = metric->length( points[q], directions[q] ); } );
            EXPECT_EQ( parallel, serial );
        }
    }
} // namespace
