/*
 * Tests quarn::BoundingBox: an empty box contains and meets nothing, and adding points and boxes
 * grows it to their per-axis extent. contains is closed on every side, and intersects differs from
 * epsilon_intersects only for gaps below a small tolerance. Table cases are checked from both
 * boxes, and a 2D box repeats the basics.
 */
#include <corvane/geometry/bounding_box.hpp>

#include "geometry_printers.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace
{
    using quarn::BoundingBox;
    using quarn::Point;

    // Starts from an empty box, so the result spans exactly the two given corners.
    BoundingBox< 3 > box3( const Point< 3 >& min, const Point< 3 >& max )
    {
        BoundingBox< 3 > box;
        box.add_point( min );
        box.add_point( max );
        return box;
    }

    BoundingBox< 3 > unit_cube()
    {
        return box3( Point< 3 > {}, Point< 3 > { { 1., 1., 1. } } );
    }

    TEST( BoundingBox, EmptyBoxHoldsAndMeetsNothing )
    {
        const BoundingBox< 3 > empty;
        EXPECT_TRUE( empty.is_empty() );
        EXPECT_FALSE( empty.contains( Point< 3 > {} ) );
        EXPECT_FALSE( empty.intersects( empty ) );
        EXPECT_FALSE( empty.intersects( unit_cube() ) );
        EXPECT_FALSE( unit_cube().intersects( empty ) );
        EXPECT_FALSE( empty.epsilon_intersects( unit_cube() ) );
        // An empty box has min above max, and merging it into another box changes nothing.
        EXPECT_GT( empty.min().value( 0 ), empty.max().value( 0 ) );
    }

    TEST( BoundingBox, AddingPointsAndBoxesGrowsToTheirExtent )
    {
        BoundingBox< 3 > box;
        box.add_point( Point< 3 > { { 1., -2., 3. } } );
        EXPECT_FALSE( box.is_empty() );
        // A single point gives a zero-size box that is not empty and contains that point.
        EXPECT_EQ( box.min(), box.max() );
        EXPECT_TRUE( box.contains( Point< 3 > { { 1., -2., 3. } } ) );

        box.add_point( Point< 3 > { { -1., 4., 3.5 } } );
        box.add_point( Point< 3 > { { 0., 0., 0. } } );
        // Each axis takes its own extreme: min x = -1 comes from the second point, min y = -2 from
        // the first and min z = 0 from the third.
        EXPECT_EQ( box.min(), ( Point< 3 > { { -1., -2., 0. } } ) );
        EXPECT_EQ( box.max(), ( Point< 3 > { { 1., 4., 3.5 } } ) );
        // center is (min + max) / 2, e.g. (-2 + 4) / 2 = 1 on y, and diagonal is max - min, e.g. 4
        // - (-2) = 6.
        EXPECT_EQ( box.center(), ( Point< 3 > { { 0., 1., 1.75 } } ) );
        EXPECT_EQ( box.diagonal(), ( quarn::Vector< 3 > { { 2., 6., 3.5 } } ) );

        const auto before = box;
        box.add_box( BoundingBox< 3 > {} );
        EXPECT_EQ( box.min(), before.min() );
        EXPECT_EQ( box.max(), before.max() );

        BoundingBox< 3 > merged;
        // Merging into an empty box copies the other box's corners.
        merged.add_box( box );
        EXPECT_EQ( merged.min(), box.min() );
        EXPECT_EQ( merged.max(), box.max() );
        // A disjoint box further out extends only max; min stays at the earlier corner.
        merged.add_box( box3(
            Point< 3 > { { 5., 5., 5. } }, Point< 3 > { { 6., 6., 6. } } ) );
        EXPECT_EQ( merged.min(), box.min() );
        EXPECT_EQ( merged.max(), ( Point< 3 > { { 6., 6., 6. } } ) );
    }

    struct ContainsCase
    {
        std::string name;
        Point< 3 > point;
        bool inside;
    };

    TEST( BoundingBox, ContainsIsClosedOnEverySide )
    {
        const auto cube = unit_cube();
        // Face and corner points count as inside, while a point 1e-9 outside does not, so contains
        // applies no tolerance.
        const std::vector< ContainsCase > cases {
            { "centre", Point< 3 > { { 0.5, 0.5, 0.5 } }, true },
            { "face", Point< 3 > { { 1., 0.5, 0.5 } }, true },
            { "corner", Point< 3 > { { 0., 1., 1. } }, true },
            { "beyond x", Point< 3 > { { 1.0001, 0.5, 0.5 } }, false },
            { "below y", Point< 3 > { { 0.5, -1e-9, 0.5 } }, false },
            { "beyond z", Point< 3 > { { 0.5, 0.5, 2. } }, false },
        };
        for ( const auto& test : cases )
        {
            EXPECT_EQ( cube.contains( test.point ), test.inside ) << test.name;
        }
    }

    struct IntersectCase
    {
        std::string name;
        BoundingBox< 3 > other;
        bool intersects;
        bool epsilon_intersects;
    };

    TEST( BoundingBox, IntersectionTable )
    {
        const auto cube = unit_cube();
        // Touching faces or corners meet in both tests. Gaps of 0.5e-6 and 0.9e-6 count only for
        // epsilon_intersects, a 2e-6 gap counts for neither, and overlap along a single axis is
        // not enough.
        const std::vector< IntersectCase > cases {
            { "overlap",
                box3( Point< 3 > { { 0.5, 0.5, 0.5 } },
                    Point< 3 > { { 2., 2., 2. } } ),
                true, true },
            { "nested",
                box3( Point< 3 > { { 0.2, 0.2, 0.2 } },
                    Point< 3 > { { 0.3, 0.3, 0.3 } } ),
                true, true },
            { "shared face",
                box3( Point< 3 > { { 1., 0., 0. } },
                    Point< 3 > { { 2., 1., 1. } } ),
                true, true },
            { "shared corner",
                box3( Point< 3 > { { 1., 1., 1. } },
                    Point< 3 > { { 2., 2., 2. } } ),
                true, true },
            { "gap below epsilon along y",
                box3( Point< 3 > { { 0., 1. + 0.5e-6, 0. } },
                    Point< 3 > { { 1., 2., 1. } } ),
                false, true },
            { "gap below epsilon on the low side",
                box3( Point< 3 > { { -1., 0., -1. } },
                    Point< 3 > { { 0., 1., -0.9e-6 } } ),
                false, true },
            { "gap above epsilon along z",
                box3( Point< 3 > { { 0., 0., 1. + 2e-6 } },
                    Point< 3 > { { 1., 1., 2. } } ),
                false, false },
            { "overlapping in x only",
                box3( Point< 3 > { { 0.5, 3., 0. } },
                    Point< 3 > { { 0.6, 4., 1. } } ),
                false, false },
        };
        // Each case is checked from both sides, so both predicates must be symmetric.
        for ( const auto& test : cases )
        {
            EXPECT_EQ( cube.intersects( test.other ), test.intersects )
                << test.name;
            EXPECT_EQ( test.other.intersects( cube ), test.intersects )
                << test.name;
            EXPECT_EQ(
                cube.epsilon_intersects( test.other ), test.epsilon_intersects )
                << test.name;
            EXPECT_EQ(
                test.other.epsilon_intersects( cube ), test.epsilon_intersects )
                << test.name;
        }
    }

    TEST( BoundingBox, PlanarBoxes )
    {
        BoundingBox< 2 > box;
        EXPECT_TRUE( box.is_empty() );
        box.add_point( Point< 2 > { { 0., 0. } } );
        box.add_point( Point< 2 > { { 2., 1. } } );
        // (2, 0.5) lies on the right edge and is inside; (1, 1.5) is above the top at y = 1.
        EXPECT_TRUE( box.contains( Point< 2 > { { 2., 0.5 } } ) );
        EXPECT_FALSE( box.contains( Point< 2 > { { 1., 1.5 } } ) );
        // This is the centre of (0, 0) and (2, 1).
        EXPECT_EQ( box.center(), ( Point< 2 > { { 1., 0.5 } } ) );

        BoundingBox< 2 > right;
        right.add_point( Point< 2 > { { 2., 1. } } );
        right.add_point( Point< 2 > { { 3., 3. } } );
        // right shares only the corner (2, 1) with box, and that already counts as intersecting.
        EXPECT_TRUE( box.intersects( right ) );
    }
} // namespace
