/*
 * Tests that quarn::SmallSet< int, 2 > keeps distinct values in insertion order even past its
 * inline capacity, and that insert and erase report whether they changed the set.
 */
#include <corvane/basic/small_set.hpp>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

TEST( SmallSet, KeepsDistinctValuesInInsertionOrder )
{
    quarn::SmallSet< int, 2 > set;
    EXPECT_TRUE( set.insert( 3 ) );
    EXPECT_TRUE( set.insert( 1 ) );
    EXPECT_FALSE( set.insert( 3 ) );
    EXPECT_TRUE( set.insert( 2 ) ); // past the inline capacity
    EXPECT_THAT( set, ::testing::ElementsAre( 3, 1, 2 ) );
    EXPECT_TRUE( set.erase( 1 ) );
    EXPECT_FALSE( set.erase( 1 ) );
    EXPECT_FALSE( set.contains( 1 ) );
    EXPECT_EQ( set.size(), 2 );
}
