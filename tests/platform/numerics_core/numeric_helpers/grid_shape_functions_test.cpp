/*
 * Tests multilinear shape functions on a unit grid cell in 2D and 3D: their weights, their
 * gradients, and the vertex-bit rule for whether a local node lies on an axis origin. A typed
 * fixture gives each dimension a fixed cell, corner coordinates taken from the bits of the local
 * vertex index, and a reproducible set of sample points. Each typed test sums or combines
 * shape_function_value and gradient_shape_function_value over all 2^D vertices. Two plain tests
 * check exact values in a 2D cell and the bit rule.
 */
#include <quarn/numerics/core/grid_shape_functions.hpp>

#include <array>
#include <cmath>
#include <random>
#include <type_traits>

#include <gtest/gtest.h>

namespace
{
    using quarn::index_t;
    using quarn::local_index_t;
    using quarn::Point;
    using quarn::internal::gradient_shape_function_value;
    using quarn::internal::local_cell_node_is_on_axis_origin;
    using quarn::internal::shape_function_value;

    template < typename Dimension >
    class GridShapeFunctionsTest : public testing::Test
    {
    protected:
        // Dimension is a std::integral_constant, so D is 2 or 3 here and NB_VERTICES is 4 or 8.
        static constexpr index_t D = Dimension::value;
        static constexpr local_index_t NB_VERTICES = 1U << D;

        static std::array< index_t, D > cell()
        {
            std::array< index_t, D > cell {};
            for ( index_t axis = 0; axis < D; axis++ )
            {
                // The origin is (3, 5) in 2D and (3, 5, 7) in 3D.
                cell[axis] = 3 + 2 * axis;
            }
            return cell;
        }

        // Grid coordinates of local vertex k of the cell.
        static Point< D > corner( local_index_t vertex )
        {
            std::array< double, D > coordinates {};
            const auto origin = cell();
            for ( index_t axis = 0; axis < D; axis++ )
            {
                // Bit 'axis' of the vertex index picks offset 0 or 1. In 3D, vertex 5 = 0b101 lies
                // at (4, 5, 8).
                coordinates[axis] = origin[axis]
                    + static_cast< double >( ( vertex >> axis ) & 1U );
            }
            return Point< D > { coordinates };
        }

        // Points inside the cell, on its faces and slightly outside it.
        static std::vector< Point< D > > sample_points()
        {
            // Fixed seed, so every test sees the same 20 points.
            std::mt19937 random { 42 };
            // Local offsets in [-0.2, 1.2) place some points up to 0.2 outside the cell, where the
            // weights extrapolate.
            std::uniform_real_distribution< double > local { -0.2, 1.2 };
            std::vector< Point< D > > points;
            const auto origin = cell();
            for ( int sample = 0; sample < 20; sample++ )
            {
                std::array< double, D > coordinates {};
                for ( index_t axis = 0; axis < D; axis++ )
                {
                    coordinates[axis] = origin[axis] + local( random );
                }
                points.emplace_back( coordinates );
            }
            return points;
        }
    };

    using Dimensions = testing::Types< std::integral_constant< index_t, 2 >,
        std::integral_constant< index_t, 3 > >;
    TYPED_TEST_SUITE( GridShapeFunctionsTest, Dimensions );

    TYPED_TEST( GridShapeFunctionsTest, WeightsArePartitionOfUnity )
    {
        for ( const auto& point : this->sample_points() )
        {
            double sum { 0 };
            for ( local_index_t k = 0; k < this->NB_VERTICES; k++ )
            {
                sum += shape_function_value< TestFixture::D >(
                    this->cell(), k, point );
            }
            // The weights must sum to one even outside the cell.
            EXPECT_NEAR( sum, 1., 1e-14 );
        }
    }

    TYPED_TEST( GridShapeFunctionsTest, WeightIsOneAtItsCornerAndZeroAtOthers )
    {
        for ( local_index_t corner = 0; corner < this->NB_VERTICES; corner++ )
        {
            for ( local_index_t k = 0; k < this->NB_VERTICES; k++ )
            {
                // Exact equality is expected because at a corner each local coordinate is exactly
                // 0 or 1.
                EXPECT_EQ( shape_function_value< TestFixture::D >(
                               this->cell(), k, this->corner( corner ) ),
                    k == corner ? 1. : 0. )
                    << "vertex " << int { k } << " at corner "
                    << int { corner };
            }
        }
    }

    // Multilinear interpolation of the corner values reproduces any function
    // that is linear along each axis separately, such as the product of the
    // coordinates.
    TYPED_TEST(
        GridShapeFunctionsTest, InterpolationReproducesMultilinearFunctions )
    {
        constexpr auto D = TestFixture::D;
        const auto function = []( const Point< D >& point )
        {
            double product { 1 };
            double sum { 0 };
            for ( index_t axis = 0; axis < D; axis++ )
            {
                // Each factor depends on one axis only, so the product is multilinear rather than
                // linear; the weighted sum adds a plain linear part.
                product *= point.value( axis ) - 1.5;
                sum += ( axis + 1. ) * point.value( axis );
            }
            return 2. * product + sum - 4.;
        };
        for ( const auto& point : this->sample_points() )
        {
            double interpolated { 0 };
            for ( local_index_t k = 0; k < this->NB_VERTICES; k++ )
            {
                // The weights times the corner values give the interpolant, which must equal the
                // function also at the sample points outside the cell.
                interpolated += shape_function_value< TestFixture::D >(
                                    this->cell(), k, point )
                    * function( this->corner( k ) );
            }
            // The tolerance is 1e-11 because in 3D the function reaches about 200 at these
            // coordinates.
            EXPECT_NEAR( interpolated, function( point ), 1e-11 );
        }
    }

    TYPED_TEST( GridShapeFunctionsTest, GradientsSumToZeroAlongEachAxis )
    {
        for ( const auto& point : this->sample_points() )
        {
            // Since the weights sum to the constant 1, their derivatives along any axis must sum
            // to zero.
            for ( local_index_t axis = 0; axis < this->D; axis++ )
            {
                double sum { 0 };
                for ( local_index_t k = 0; k < this->NB_VERTICES; k++ )
                {
                    sum += gradient_shape_function_value< TestFixture::D >(
                        this->cell(), k, point, axis );
                }
                EXPECT_NEAR( sum, 0., 1e-14 );
            }
        }
    }

    TYPED_TEST( GridShapeFunctionsTest, GradientsMatchFiniteDifferences )
    {
        // Each weight is linear along any single axis, so the central difference is exact apart
        // from rounding, about 1e-16 / 1e-5 = 1e-11, well inside the 1e-8 tolerance.
        constexpr double STEP = 1e-5;
        for ( const auto& point : this->sample_points() )
        {
            for ( local_index_t k = 0; k < this->NB_VERTICES; k++ )
            {
                for ( local_index_t axis = 0; axis < this->D; axis++ )
                {
                    auto forward = point;
                    auto backward = point;
                    forward.set_value( axis, point.value( axis ) + STEP );
                    backward.set_value( axis, point.value( axis ) - STEP );
                    const auto difference
                        = ( shape_function_value< TestFixture::D >(
                                this->cell(), k, forward )
                              - shape_function_value< TestFixture::D >(
                                  this->cell(), k, backward ) )
                        / ( 2 * STEP );
                    EXPECT_NEAR(
                        gradient_shape_function_value< TestFixture::D >(
                            this->cell(), k, point, axis ),
                        difference, 1e-8 );
                }
            }
        }
    }

    TEST( GridShapeFunctions, WeightOfAVertexInsideA2DCell )
    {
        const std::array< index_t, 2 > cell { 2, 3 };
        // Local coordinates are t = point - cell = (0.25, 0.5).
        const Point< 2 > point { { 2.25, 3.5 } };
        // Vertex 1 is offset along x only: t_x (1 - t_y).
        EXPECT_DOUBLE_EQ(
            shape_function_value< 2 >( cell, 1, point ), 0.25 * 0.5 );
        // Vertex 2 is offset along y only: (1 - t_x) t_y, derivative in x
        // -t_y.
        EXPECT_DOUBLE_EQ(
            shape_function_value< 2 >( cell, 2, point ), 0.75 * 0.5 );
        EXPECT_DOUBLE_EQ(
            gradient_shape_function_value< 2 >( cell, 2, point, 0 ), -0.5 );
    }

    TEST( GridShapeFunctions, NodeOnAxisOriginFollowsTheBitsOfTheVertex )
    {
        struct Case
        {
            local_index_t vertex;
            local_index_t axis;
            bool on_origin;
        };
        // Vertex 5 = 0b101 has bits 0 and 2 set, so it is off the origin along axes 0 and 2 and on
        // it along axis 1. Vertex 0 lies on the origin of every axis.
        const std::array< Case, 9 > cases { { { 0, 0, true }, { 0, 2, true },
            { 1, 0, false }, { 1, 1, true }, { 2, 0, true }, { 2, 1, false },
            { 5, 0, false }, { 5, 1, true }, { 5, 2, false } } };
        for ( const auto& test : cases )
        {
            EXPECT_EQ(
                local_cell_node_is_on_axis_origin( test.vertex, test.axis ),
                test.on_origin )
                << "vertex " << int { test.vertex } << " axis "
                << int { test.axis };
        }
    }
} // namespace
