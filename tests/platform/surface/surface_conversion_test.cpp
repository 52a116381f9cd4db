/*
 * Tests convert_surface3d_into_2d, which builds a 2D triangulated surface whose points are taken
 * from a Point< 2 > vertex attribute of a 3D surface. The fixture builds a small spherical cap for
 * each test and initializes the library once per suite. One test writes known coordinates, then
 * checks that points, triangle vertex lists, adjacencies and the triangles around each vertex
 * carry over unchanged, and that the copy no longer follows the attribute. The other test checks
 * the messages for a missing attribute and for attributes of the wrong type.
 */
#include <quarn/numerics/surface/surface_conversion.hpp>

#include <array>
#include <vector>

#include <gtest/gtest.h>

#include <corvane/basic/attribute.hpp>
#include <quarn/numerics/surface/numerics_surface_library.hpp>

#include <exception_message.hpp>

#include "surface_fixtures.hpp"

namespace
{
    using quarn::index_t;
    using quarn::local_index_t;
    using quarn::Point;
    using quarn::test::exception_message;

    class SurfaceConversion : public ::testing::Test
    {
    protected:
        static void SetUpTestSuite()
        {
            quarn::NumericsSurfaceLibrary::initialize();
        }

        // Each test gets a fresh cap, so attributes created in one test never reach another.
        SurfaceConversion()
            : surface_ { quarn::test::spherical_cap( 4, 1., 0.8 ) }
        {
        }

        std::unique_ptr< quarn::TriangulatedSurface< 3 > > surface_;
    };

    TEST_F( SurfaceConversion, KeepsTheTrianglesAtTheAttributePoints )
    {
        auto attribute
            = surface_->vertex_attribute_manager()
                  .find_or_create_attribute< quarn::VariableAttribute,
                      Point< 2 > >( "uv", Point< 2 > {} );
        for ( index_t vertex = 0; vertex < surface_->nb_vertices(); ++vertex )
        {
            // Distinct values per vertex, for instance vertex 3 gets (1.5, 1), so any mix-up of
            // vertex indices shows in the comparison.
            attribute->set_value( vertex,
                Point< 2 > { { 0.5 * vertex, 10. - vertex * vertex } } );
        }
        const auto flat = quarn::convert_surface3d_into_2d( *surface_, "uv" );

        ASSERT_EQ( flat->nb_vertices(), surface_->nb_vertices() );
        ASSERT_EQ( flat->nb_polygons(), surface_->nb_polygons() );
        for ( index_t vertex = 0; vertex < flat->nb_vertices(); ++vertex )
        {
            EXPECT_EQ( flat->point( vertex ), attribute->value( vertex ) );
        }
        for ( index_t triangle = 0; triangle < flat->nb_polygons(); ++triangle )
        {
            EXPECT_EQ( flat->polygon_vertices( triangle ),
                surface_->polygon_vertices( triangle ) );
            for ( local_index_t edge = 0; edge < 3; ++edge )
            {
                // Adjacency is compared edge by edge, so the conversion must keep each neighbour
                // on the same local edge.
                EXPECT_EQ( flat->polygon_adjacent( { triangle, edge } ),
                    surface_->polygon_adjacent( { triangle, edge } ) );
            }
        }
        for ( index_t vertex = 0; vertex < flat->nb_vertices(); ++vertex )
        {
            EXPECT_EQ( flat->polygons_around_vertex( vertex ),
                surface_->polygons_around_vertex( vertex ) );
        }
        // The new surface owns its points.
        attribute->set_value( 0, Point< 2 > { { -7., -7. } } );
        // The formula gave vertex 0 the point (0, 10); the converted surface keeps it after the
        // attribute changes.
        EXPECT_EQ( flat->point( 0 ), ( Point< 2 > { { 0., 10. } } ) );
    }

    TEST_F( SurfaceConversion, RefusesAMissingOrMistypedAttribute )
    {
        auto& manager = surface_->vertex_attribute_manager();
        manager.find_or_create_attribute< quarn::VariableAttribute, double >(
            "height", 0. );
        manager
            .find_or_create_attribute< quarn::VariableAttribute, Point< 3 > >(
                "position", Point< 3 > {} );
        EXPECT_EQ(
            exception_message(
                [&]
                {
                    // The returned surface is dropped explicitly, since only the thrown message is
                    // checked.
                    static_cast< void >(
                        quarn::convert_surface3d_into_2d( *surface_, "uv" ) );
                } ),
            "[convert_surface3d_into_2d] The surface has no vertex attribute "
            "\"uv\"." );
        // Both attributes exist but hold other types, which must give a different message from the
        // missing case.
        for ( const auto* name : { "height", "position" } )
        {
            EXPECT_EQ( exception_message(
                           [&]
                           {
                               static_cast< void >(
                                   quarn::convert_surface3d_into_2d(
                                       *surface_, name ) );
                           } ),
                std::string {
                    "[convert_surface3d_into_2d] Vertex attribute \"" }
                    + name + "\" does not hold Point< 2 > values." );
        }
    }
} // namespace
