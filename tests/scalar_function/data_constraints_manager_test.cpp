/*
 * Tests the three per-kind data stores (value points, gradient data, tangential data) and the
 * manager that combines them. Each add returns the new datum's index, and removal shifts later
 * indices down. Summaries such as the mean value and the maximum weight are recomputed from the
 * current contents. The combined manager's bounding box spans all three kinds. The file also
 * covers moves, a virtual value accessor, and refusal of non-finite inputs and bad indices, which
 * throw fixed messages and leave the stored data untouched.
 */
#include <quarn/numerics/scalar_function/data_constraints_manager.hpp>

#include <functional>
#include <limits>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <exception_message.hpp>

#include <corvane/basic/corvane_exception.hpp>

using quarn::CorvaneException;
using quarn::DataConstraintsManager;
using quarn::DataPointsManager;
using quarn::GradientDataManager;
using quarn::Point;
using quarn::TangentialDataManager;
using quarn::Vector;

// An empty store reports zero points and a zero maximum weight, but the mean has nothing to
// average, so it throws instead of returning a number.
TEST( DataPointsManager, FreshManagerIsEmpty )
{
    DataPointsManager< 3 > manager;
    EXPECT_EQ( manager.nb_data_points(), 0 );
    EXPECT_EQ( manager.data_points_max_weight(), 0.0 );
    // If the call returns, FAIL records the failure; only CorvaneException is caught, so any other
    // exception type escapes and also fails the test.
    try
    {
        (void)manager.data_points_mean_value();
        FAIL() << "no exception";
    }
    catch ( const CorvaneException& error )
    {
        EXPECT_STREQ( error.what(),
            "Cannot compute mean value of the value "
            "points: no value points are present." );
    }
}

// Worked numbers: the values are 1, 2 and 9, and the third is then changed to 6, so the mean is
// (1+2+6)/3 = 3. The weights are 0.5, 2 and 1, so the maximum is 2 until weight 0 becomes 7, which
// shows the maximum follows later changes.
TEST( DataPointsManager, StoresChangesAndSummarisesValuePoints )
{
    DataPointsManager< 2 > manager;
    // The returned index is the count before the add, so successive adds return 0, 1 and 2.
    EXPECT_EQ(
        manager.add_data_point( Point< 2 > { { 0., 1. } }, 1., 0.5 ), 0 );
    EXPECT_EQ( manager.add_data_point( Point< 2 > { { 2., 3. } }, 2., 2. ), 1 );
    EXPECT_EQ( manager.add_data_point( Point< 2 > { { 4., 5. } }, 9., 1. ), 2 );
    manager.change_data_point_value( 2, 6. );
    EXPECT_EQ( manager.data_points_mean_value(), 3. );
    EXPECT_EQ( manager.data_points_max_weight(), 2. );
    manager.change_data_point_weight( 0, 7. );
    EXPECT_EQ( manager.data_point_weight( 0 ), 7. );
    EXPECT_EQ( manager.data_points_max_weight(), 7. );
    EXPECT_EQ(
        manager.data_point_position( 1 ), ( Point< 2 > { { 2., 3. } } ) );
    // The underlying point set holds one vertex per value point.
    EXPECT_EQ( manager.data_points().nb_vertices(), 3 );
}

// Every weight is negative, yet the maximum is 0, so the maximum weight is floored at zero rather
// than taken from the first point.
TEST( DataPointsManager, MaximumWeightIsNeverNegative )
{
    DataPointsManager< 3 > manager;
    for ( const double weight : { -1., -2., -3. } )
    {
        manager.add_data_point( Point< 3 > {}, 0., weight );
    }
    EXPECT_EQ( manager.data_points_max_weight(), 0.0 );
}

// Point i has x = i, value 10+i and weight 1+i. Removing index 0 moves the former point 1 (x 1,
// value 11, weight 2) to index 0 and the former point 2 to index 1, so position, value and weight
// shift together.
TEST( DataPointsManager, RemovalShiftsLaterPointsDown )
{
    DataPointsManager< 3 > manager;
    for ( int i = 0; i < 3; ++i )
    {
        manager.add_data_point(
            Point< 3 > { { double( i ), 0., 0. } }, 10. + i, 1. + i );
    }
    manager.remove_data_point( 0 );
    ASSERT_EQ( manager.nb_data_points(), 2 );
    EXPECT_EQ(
        manager.data_point_position( 0 ), ( Point< 3 > { { 1., 0., 0. } } ) );
    EXPECT_EQ( manager.data_point_value( 0 ), 11. );
    EXPECT_EQ( manager.data_point_weight( 0 ), 2. );
    EXPECT_EQ( manager.data_point_value( 1 ), 12. );
}

// Superset matching lets each store carry further attributes beyond the named ones; the gradient
// store is checked by exact name instead.
TEST( DataPointsManager, DataAttributesAreNamedForCallers )
{
    DataPointsManager< 3 > values;
    GradientDataManager< 3 > gradients;
    TangentialDataManager< 3 > tangents;
    EXPECT_THAT(
        values.data_points().vertex_attribute_manager().attribute_names(),
        ::testing::IsSupersetOf(
            { "quarn_implicit_value", "quarn_implicit_weight" } ) );
    const auto& gradient_attributes
        = gradients.gradient_data_points().vertex_attribute_manager();
    EXPECT_TRUE(
        gradient_attributes.attribute_exists( "quarn_gradient_value" ) );
    EXPECT_TRUE(
        gradient_attributes.attribute_exists( "quarn_gradient _weight" ) );
    EXPECT_FALSE(
        gradient_attributes.attribute_exists( "quarn_gradient_weight" ) );
    EXPECT_THAT( tangents.tangential_data_points()
                     .vertex_attribute_manager()
                     .attribute_names(),
        ::testing::IsSupersetOf(
            { "quarn_tangential_direction", "quarn_tangential_weight" } ) );
}

// A negative weight, a zero weight and a zero vector are all accepted and stored as given. After
// index 0 is removed, the zero gradient added second is found at index 0.
TEST( GradientAndTangentialData, VectorsAndWeightsAreStoredUnchanged )
{
    GradientDataManager< 2 > gradients;
    const Vector< 2 > gradient { { 3., -4. } };
    EXPECT_EQ(
        gradients.add_gradient_data( Point< 2 > { { 1., 1. } }, gradient, -2. ),
        0 );
    EXPECT_EQ(
        gradients.add_gradient_data( Point< 2 > {}, Vector< 2 > {}, 0. ), 1 );
    EXPECT_EQ( gradients.gradient_data_value( 0 ), gradient );
    EXPECT_EQ( gradients.gradient_data_weight( 0 ), -2. );
    gradients.remove_gradient_data( 0 );
    EXPECT_EQ( gradients.nb_gradient_data(), 1 );
    EXPECT_EQ( gradients.gradient_data_value( 0 ), Vector< 2 > {} );

    TangentialDataManager< 3 > tangents;
    // The length-10 direction is not normalised on storage; it reads back equal.
    const Vector< 3 > direction { { 0., 0., 10. } };
    tangents.add_tangential_data(
        Point< 3 > { { 1., 2., 3. } }, direction, 0.25 );
    EXPECT_EQ( tangents.tangential_data_direction( 0 ), direction );
    EXPECT_EQ( tangents.tangential_data_weight( 0 ), 0.25 );
    EXPECT_EQ( tangents.tangential_data_position( 0 ),
        ( Point< 3 > { { 1., 2., 3. } } ) );
    tangents.remove_tangential_data( 0 );
    EXPECT_EQ( tangents.nb_tangential_data(), 0 );
}

// An empty box is inverted, with min above max on axis 0, so the first point sets both corners.
TEST( DataConstraintsManager, BoundingBoxGathersEveryKindOfData )
{
    DataConstraintsManager< 2 > data;
    const auto empty = data.data_bounding_box();
    EXPECT_GT( empty.min().value( 0 ), empty.max().value( 0 ) );

    data.add_gradient_data( Point< 2 > { { 1., 2. } }, Vector< 2 > {}, 1. );
    data.add_gradient_data( Point< 2 > { { 3., -1. } }, Vector< 2 > {}, 1. );
    auto box = data.data_bounding_box();
    // Gradients at (1,2) and (3,-1) give min (1,-1) and max (3,2). Adding a value point at (-5,0)
    // and a tangent at (0,8) widens this to (-5,-1) and (3,8), so every kind of datum feeds the
    // box.
    EXPECT_EQ( box.min(), ( Point< 2 > { { 1., -1. } } ) );
    EXPECT_EQ( box.max(), ( Point< 2 > { { 3., 2. } } ) );

    data.add_data_point( Point< 2 > { { -5., 0. } }, 0., 1. );
    data.add_tangential_data( Point< 2 > { { 0., 8. } }, Vector< 2 > {}, 1. );
    box = data.data_bounding_box();
    EXPECT_EQ( box.min(), ( Point< 2 > { { -5., -1. } } ) );
    EXPECT_EQ( box.max(), ( Point< 2 > { { 3., 8. } } ) );
}

TEST( DataConstraintsManager, MoveTakesOverAndLeavesADestroyableShell )
{
    DataConstraintsManager< 3 > data;
    data.add_data_point( Point< 3 > { { 1., 1., 1. } }, 4., 1. );
    data.add_gradient_data( Point< 3 > {}, Vector< 3 > { { 1., 0., 0. } }, 1. );
    // The new manager holds all the source's counts and values; the source is left only to be
    // destroyed.
    DataConstraintsManager< 3 > moved { std::move( data ) };
    EXPECT_EQ( moved.nb_data_points(), 1 );
    EXPECT_EQ( moved.data_point_value( 0 ), 4. );
    EXPECT_EQ( moved.nb_gradient_data(), 1 );
    EXPECT_EQ( moved.nb_tangential_data(), 0 );

    DataPointsManager< 2 > points;
    points.add_data_point( Point< 2 > {}, 1., 1. );
    DataPointsManager< 2 > taken { std::move( points ) };
    EXPECT_EQ( taken.nb_data_points(), 1 );
    // `data` and `points` are destroyed here without effect.
}

// The solvers read values through this virtual accessor, so a derived
// manager can, for example, shift every value.
TEST( DataPointsManager, ValueAccessorIsOverridable )
{
    class ShiftedValues : public DataPointsManager< 2 >
    {
    public:
        // Overrides the virtual accessor; the explicit base qualification below calls the stored
        // value and avoids recursing into this override.
        double data_point_value( quarn::index_t index ) const override
        {
            return DataPointsManager< 2 >::data_point_value( index ) + 100.;
        }
    };
    ShiftedValues shifted;
    shifted.add_data_point( Point< 2 > {}, 1., 1. );
    const DataPointsManager< 2 >& base = shifted;
    // Reading through a base reference proves the call dispatches to the override: 1 + 100 = 101.
    EXPECT_EQ( base.data_point_value( 0 ), 101. );
}

// A NaN or an infinity in a datum would poison the whole solve far from its
// cause: every manager refuses it where it enters, and out-of-range indices
// are refused rather than read or written.
TEST( DataConstraintsManager, RefusesNonFiniteDataAndOutOfRangeIndices )
{
    constexpr auto inf = std::numeric_limits< double >::infinity();
    constexpr auto nan = std::numeric_limits< double >::quiet_NaN();
    // One datum of each kind is stored first, so index 0 is valid and index 1 is the first
    // out-of-range index in each message's "(1 points)".
    DataConstraintsManager< 2 > data;
    data.add_data_point( Point< 2 > { { 0., 0. } }, 1., 1. );
    data.add_gradient_data(
        Point< 2 > { { 0., 0. } }, Vector< 2 > { { 1., 0. } }, 1. );
    data.add_tangential_data(
        Point< 2 > { { 0., 0. } }, Vector< 2 > { { 0., 1. } }, 1. );
    const Point< 2 > finite { { 1., 2. } };
    const Vector< 2 > direction { { 1., 1. } };
    // Each case pairs an action with the exact message it must raise; the lambdas capture data by
    // reference, so every case acts on the same manager.
    const struct
    {
        std::function< void() > action;
        std::string message;
    } cases[] = {
        { [&] {
             data.add_data_point( Point< 2 > { { nan, 0. } }, 1., 1. );
         },
            "[DataPointsManager::add_data_point] The position must be "
            "finite" },
        { [&] { data.add_data_point( finite, inf, 1. ); },
            "[DataPointsManager::add_data_point] The value must be finite" },
        { [&] { data.add_data_point( finite, 1., -inf ); },
            "[DataPointsManager::add_data_point] The weight must be finite" },
        { [&] { data.change_data_point_value( 0, nan ); },
            "[DataPointsManager::change_data_point_value] The value must be "
            "finite" },
        { [&] { data.change_data_point_weight( 0, inf ); },
            "[DataPointsManager::change_data_point_weight] The weight must be "
            "finite" },
        { [&] { data.change_data_point_value( 1, 2. ); },
            "[DataPointsManager::change_data_point_value] Index 1 is out of "
            "range (1 points)" },
        { [&] { data.remove_data_point( 5 ); },
            "[DataPointsManager::remove_data_point] Index 5 is out of range "
            "(1 points)" },
        { [&] { (void)data.data_point_value( 1 ); },
            "[DataPointsManager::data_point_value] Index 1 is out of range "
            "(1 points)" },
        { [&] {
             data.add_gradient_data( finite, Vector< 2 > { { 0., inf } }, 1. );
         },
            "[GradientDataManager::add_gradient_data] The value must be "
            "finite" },
        { [&] { data.add_gradient_data( finite, direction, nan ); },
            "[GradientDataManager::add_gradient_data] The weight must be "
            "finite" },
        { [&] { (void)data.gradient_data_position( 3 ); },
            "[GradientDataManager::gradient_data_position] Index 3 is out of "
            "range (1 points)" },
        { [&] {
             data.add_tangential_data(
                 Point< 2 > { { 0., -inf } }, direction, 1. );
         },
            "[TangentialDataManager::add_tangential_data] The position must "
            "be finite" },
        { [&] { data.remove_tangential_data( 1 ); },
            "[TangentialDataManager::remove_tangential_data] Index 1 is out "
            "of range (1 points)" },
    };
    for ( const auto& c : cases )
    {
        // The message obtained by running each action must match character for character,
        // including the method prefix and the reported count.
        EXPECT_EQ( quarn::test::exception_message( c.action ), c.message );
    }
    // Nothing refused was stored, and what was there is intact.
    EXPECT_EQ( data.nb_data_points(), 1 );
    // Value and weight are still 1, although NaN and infinity were offered for index 0, so a
    // refused change writes nothing.
    EXPECT_EQ( data.data_point_value( 0 ), 1. );
    EXPECT_EQ( data.data_point_weight( 0 ), 1. );
    // The refused gradient and tangent adds did not append anything.
    EXPECT_EQ( data.nb_gradient_data(), 1 );
    EXPECT_EQ( data.nb_tangential_data(), 1 );
}
