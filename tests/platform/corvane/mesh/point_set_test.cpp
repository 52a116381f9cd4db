/*
 * Tests that a point set numbers each new point by the count before it was created and keeps its
 * bounding box in line with the current coordinates. It also checks that deleting vertices
 * compacts the points and vertex attributes together. The last test checks that library
 * initialization can be repeated. Each test changes the mesh only through a builder bound to it
 * and reads it back through the mesh's own queries.
 */
#include <corvane/mesh/point_set.hpp>
#include <corvane/mesh/point_set_builder.hpp>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <corvane/mesh/corvane_mesh_library.hpp>

using quarn::index_t;
using quarn::NO_ID;
using quarn::Point;

TEST( PointSet, CreatePointReturnsThePreviousCount )
{
    auto points = quarn::PointSet< 3 >::create();
    auto builder = quarn::PointSetBuilder< 3 >::create( *points );
    EXPECT_EQ( points->nb_vertices(), 0 );
    // With no points the box is inverted: its minimum exceeds its maximum on axis 0.
    EXPECT_TRUE( points->bounding_box().min().value( 0 )
        > points->bounding_box().max().value( 0 ) );
    EXPECT_EQ( builder->create_point( Point< 3 > { { 1., 2., 3. } } ), 0 );
    EXPECT_EQ( builder->create_point( Point< 3 > { { -1., 5., 0. } } ), 1 );
    EXPECT_EQ( points->nb_vertices(), 2 );
    EXPECT_EQ( points->point( 1 ), ( Point< 3 > { { -1., 5., 0. } } ) );

    // Moving point 0 from (1, 2, 3) to (4, 4, 4) must drop its old coordinates from the box, so
    // the y minimum becomes 4 from the new point, not 2.
    builder->set_point( 0, Point< 3 > { { 4., 4., 4. } } );
    const auto box = points->bounding_box();
    EXPECT_EQ( box.min(), ( Point< 3 > { { -1., 4., 0. } } ) );
    EXPECT_EQ( box.max(), ( Point< 3 > { { 4., 5., 4. } } ) );
}

TEST( PointSet, DeletingVerticesCompactsPointsAndAttributes )
{
    quarn::PointSet< 2 > points;
    quarn::PointSetBuilder< 2 > builder { points };
    auto label = points.vertex_attribute_manager()
                     .find_or_create_attribute< quarn::VariableAttribute, int >(
                         "label", -1 );
    for ( index_t v = 0; v < 5; ++v )
    {
        builder.create_point( Point< 2 > { { double( v ), 0. } } );
        label->set_value( v, 100 + static_cast< int >( v ) );
    }
    // Flags mark the vertices to remove, and the mapping gives each old index its new one or
    // NO_ID: keeping 0, 2 and 4 gives 0, 1 and 2.
    const auto mapping
        = builder.delete_vertices( { false, true, false, true, false } );
    EXPECT_THAT( mapping, ::testing::ElementsAre( 0, NO_ID, 1, NO_ID, 2 ) );
    ASSERT_EQ( points.nb_vertices(), 3 );
    for ( index_t v = 0; v < 3; ++v )
    {
        // Survivor v was old vertex 2v, whose x coordinate and label were both set from that old
        // index.
        EXPECT_EQ( points.point( v ).value( 0 ), 2. * v );
        EXPECT_EQ( label->value( v ), 100 + 2 * static_cast< int >( v ) );
    }
    // A vertex created after a deletion gets the attribute's default.
    EXPECT_EQ( builder.create_point( Point< 2 > {} ), 3 );
    EXPECT_EQ( label->value( 3 ), -1 );
}

TEST( CorvaneMeshLibrary, InitializesOnce )
{
    // Calling twice is allowed; afterwards the singleton instance exists and reports itself
    // initialized.
    quarn::CorvaneMeshLibrary::initialize();
    quarn::CorvaneMeshLibrary::initialize();
    auto* library = quarn::Singleton::instance< quarn::CorvaneMeshLibrary >();
    ASSERT_NE( library, nullptr );
    EXPECT_TRUE( library->is_initialized() );
}
