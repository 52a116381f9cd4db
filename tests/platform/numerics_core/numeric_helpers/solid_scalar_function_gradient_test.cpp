/*
 * Tests compute_solid_scalar_function_gradient. It reads a per-vertex double attribute of a solid
 * and writes per-vertex gradients into a Vector<3> attribute, whose name it returns: the input
 * name plus "_gradient". Helpers write input values as a VariableAttribute, read a gradient back,
 * and compare it axis by axis. The tests cover exactness for linear fields on a distorted mesh,
 * the result's storage and properties, sparse input, absolute-volume weighting at shared vertices,
 * and the leaving out of flat tetrahedra and other polyhedra. They also cover overwriting of stale
 * results and the exact error messages for bad input.
 */
#include <quarn/numerics/core/solid_scalar_function_gradient.hpp>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <corvane/basic/attribute.hpp>
#include <corvane/mesh/tetrahedral_solid.hpp>
#include <corvane/mesh/tetrahedral_solid_builder.hpp>

#include "solid_fixtures.hpp"
#include <exception_message.hpp>

namespace
{
    using quarn::compute_solid_scalar_function_gradient;
    using quarn::index_t;
    using quarn::Point;
    using quarn::SolidMesh;
    using quarn::SparseAttribute;
    using quarn::TetrahedralSolid;
    using quarn::TetrahedralSolidBuilder;
    using quarn::VariableAttribute;
    using quarn::Vector;
    using quarn::test::exception_message;

    // Per-vertex values of a double attribute, stored as a VariableAttribute.
    void set_values( const SolidMesh< 3 >& mesh, std::string_view name,
        const std::vector< double >& values )
    {
        // The default 0 covers any vertex beyond the end of values; an existing attribute of the
        // same name and storage is reused.
        const auto attribute
            = mesh.vertex_attribute_manager()
                  .find_or_create_attribute< VariableAttribute, double >(
                      name, 0. );
        for ( index_t vertex = 0; vertex < values.size(); vertex++ )
        {
            attribute->set_value( vertex, values[vertex] );
        }
    }

    const Vector< 3 >& gradient_at(
        const SolidMesh< 3 >& mesh, std::string_view name, index_t vertex )
    {
        // Looks the attribute up as Vector<3> and reads one vertex, so callers use it only after a
        // successful computation.
        return mesh.vertex_attribute_manager()
            .find_attribute< Vector< 3 > >( name )
            ->value( vertex );
    }

    void expect_near( const Vector< 3 >& actual, const Vector< 3 >& expected,
        double tolerance, index_t vertex )
    {
        for ( quarn::local_index_t axis = 0; axis < 3; axis++ )
        {
            EXPECT_NEAR(
                actual.value( axis ), expected.value( axis ), tolerance )
                << "vertex " << vertex << " axis " << int( axis ) << ": got "
                << actual.string() << ", expected " << expected.string();
        }
    }

    // A 3 x 2 x 2 box of cubes cut into tetrahedra, sheared, stretched and
    // moved away from the origin so that nothing relies on unit cubes.
    std::unique_ptr< TetrahedralSolid< 3 > > distorted_box()
    {
        auto solid = quarn::test::box_of_tetrahedra( { 3, 2, 2 } );
        auto builder = TetrahedralSolidBuilder< 3 >::create( *solid );
        for ( index_t vertex = 0; vertex < solid->nb_vertices(); vertex++ )
        {
            const auto& p = solid->point( vertex );
            // Affine map with determinant 0.5 * 2 * 0.25 = 0.25 > 0, so no tetrahedron flips or
            // flattens and linear fields stay linear.
            builder->set_point( vertex,
                Point< 3 > { { 100 + 0.5 * p.value( 0 ) + 0.3 * p.value( 1 ),
                    -20 + 2 * p.value( 1 ),
                    7 + 0.25 * p.value( 2 ) - 0.1 * p.value( 0 ) } } );
        }
        // The builder edits the solid it was created from, so returning the solid returns the
        // moved points.
        return solid;
    }

    TEST( SolidScalarFunctionGradient, LinearFieldsAreExactAtEveryVertex )
    {
        const auto solid = distorted_box();
        const std::vector< Vector< 3 > > gradients {
            Vector< 3 > { { 1, 0, 0 } }, Vector< 3 > { { -2.5, 4, 0.75 } },
            Vector< 3 > { { 0, 0, 0 } }, Vector< 3 > { { 1e3, -1e-3, 3 } }
        };
        // Each round overwrites the previous round's gradient attribute.
        for ( const auto& gradient : gradients )
        {
            std::vector< double > values;
            for ( index_t vertex = 0; vertex < solid->nb_vertices(); vertex++ )
            {
                // 5 + g . p is linear with gradient g. Each tetrahedron reproduces it exactly, so
                // any weighting of the per-tetrahedron gradients must return g.
                values.push_back( 5
                    + gradient.dot( Vector< 3 > { solid->point( vertex ) } ) );
            }
            set_values( *solid, "height", values );
            EXPECT_EQ(
                compute_solid_scalar_function_gradient( *solid, "height" ),
                "height_gradient" );
            for ( index_t vertex = 0; vertex < solid->nb_vertices(); vertex++ )
            {
                // The tolerance grows with the gradient, since the 1e3 case has values near 1e5 at
                // x' around 100.
                expect_near( gradient_at( *solid, "height_gradient", vertex ),
                    gradient, 1e-9 * ( 1 + gradient.length() ), vertex );
            }
        }
    }

    TEST( SolidScalarFunctionGradient, ResultIsATransferableVariableAttribute )
    {
        // A single cube of tetrahedra with 8 vertices. A constant field is enough, because only
        // the attribute's metadata is checked.
        const auto solid = quarn::test::box_of_tetrahedra( 1 );
        set_values( *solid, "f", std::vector< double >( 8, 1. ) );
        const auto name = compute_solid_scalar_function_gradient( *solid, "f" );
        const auto attribute
            = solid->vertex_attribute_manager().find_generic_attribute( name );
        ASSERT_NE( attribute, nullptr );
        EXPECT_EQ( attribute->storage(), "VariableAttribute" );
        EXPECT_EQ( attribute->type(), typeid( Vector< 3 > ).name() );
        EXPECT_FALSE( attribute->properties().assignable );
        EXPECT_FALSE( attribute->properties().interpolable );
        EXPECT_TRUE( attribute->properties().transferable );
        // dynamic_cast on a reference throws std::bad_cast if the attribute is not a
        // ReadOnlyAttribute of Vector<3>. Its default value must be the zero vector.
        EXPECT_EQ(
            dynamic_cast< const quarn::ReadOnlyAttribute< Vector< 3 > >& >(
                *attribute )
                .default_value(),
            Vector< 3 > {} );
    }

    TEST( SolidScalarFunctionGradient, ReadsSparseValuesToo )
    {
        const auto solid = quarn::test::box_of_tetrahedra( 1 );
        // Sparse storage: vertices 0..3 are never set and read as the default 0.
        const auto values
            = solid->vertex_attribute_manager()
                  .find_or_create_attribute< SparseAttribute, double >(
                      "sparse", 0. );
        // f = 2 z: only the top vertices differ from the default.
        for ( index_t vertex = 4; vertex < 8; vertex++ )
        {
            values->set_value( vertex, 2. );
        }
        compute_solid_scalar_function_gradient( *solid, "sparse" );
        for ( index_t vertex = 0; vertex < 8; vertex++ )
        {
            // Every vertex, including the unset ones, must get (0, 0, 2), so default entries must
            // be read as values.
            expect_near( gradient_at( *solid, "sparse_gradient", vertex ),
                Vector< 3 > { { 0, 0, 2 } }, 1e-12, vertex );
        }
    }

    // Two tetrahedra meeting at vertex 0 only, of volumes 1/6 and 8/6, the
    // second one negatively oriented. On the first the field has gradient
    // (1, 2, 3), on the second (-1, 0, 2); vertex 0 takes
    // ( 1/6 (1, 2, 3) + 8/6 (-1, 0, 2) ) / ( 9/6 ) = (-7, 2, 19) / 9, not
    // the plain mean (0, 1, 2.5).
    TEST( SolidScalarFunctionGradient, SharedVertexTakesTheVolumeWeightedMean )
    {
        const auto solid = quarn::test::tetrahedral_solid(
            { Point< 3 > { { 0, 0, 0 } }, Point< 3 > { { 1, 0, 0 } },
                Point< 3 > { { 0, 1, 0 } }, Point< 3 > { { 0, 0, 1 } },
                Point< 3 > { { -2, 0, 0 } }, Point< 3 > { { 0, -2, 0 } },
                Point< 3 > { { 0, 0, -2 } } },
            { { 0, 1, 2, 3 }, { 0, 4, 5, 6 } } );
        // Vertex 0 is shared. Vertices 1..3 and 4..6 each lie in one tetrahedron and take its
        // gradient unchanged. The second tetrahedron's signed volume is -8/6; with signed weights
        // the denominator would be 1/6 - 8/6 rather than 9/6.
        set_values( *solid, "f", { 0, 1, 2, 3, 2, 0, -4 } );
        compute_solid_scalar_function_gradient( *solid, "f" );
        const Vector< 3 > first { { 1, 2, 3 } };
        const Vector< 3 > second { { -1, 0, 2 } };
        const std::vector< Vector< 3 > > expected {
            Vector< 3 > { { -7. / 9., 2. / 9., 19. / 9. } }, first, first,
            first, second, second, second
        };
        for ( index_t vertex = 0; vertex < expected.size(); vertex++ )
        {
            expect_near( gradient_at( *solid, "f_gradient", vertex ),
                expected[vertex], 1e-14, vertex );
        }
    }

    // Next to a unit tetrahedron with gradient (1, 1, 1), a second
    // tetrahedron of height h on vertex 0: it counts while it is thin, and is
    // left out when flat or so close to flat that its gradient is rounding
    // noise.
    TEST( SolidScalarFunctionGradient, FlatTetrahedraAreLeftOut )
    {
        struct Case
        {
            double height;
            bool counted;
        };
        for ( const auto& [height, counted] :
            { Case { 1e-6, true }, Case { 1e-14, false }, Case { 0., false } } )
        {
            // From vertex 0, the second tetrahedron's edge vectors (-1, 0, 0), (0, -1, 0) and
            // (-0.5, -0.5, -h) give determinant -h, so its volume is h / 6.
            const auto solid = quarn::test::tetrahedral_solid(
                { Point< 3 > { { 0, 0, 0 } }, Point< 3 > { { 1, 0, 0 } },
                    Point< 3 > { { 0, 1, 0 } }, Point< 3 > { { 0, 0, 1 } },
                    Point< 3 > { { -1, 0, 0 } }, Point< 3 > { { 0, -1, 0 } },
                    Point< 3 > { { -0.5, -0.5, -height } } },
                { { 0, 1, 2, 3 }, { 0, 4, 5, 6 } } );
            // The field on the second tetrahedron is x + y + 5 z.
            set_values( *solid, "f", { 0, 1, 1, 1, -1, -1, -1 - 5 * height } );
            // Left over from an earlier run: must not survive.
            const auto stale
                = solid->vertex_attribute_manager()
                      .find_or_create_attribute< VariableAttribute,
                          Vector< 3 > >( "f_gradient", Vector< 3 > {} );
            // Same name, storage and type as the result. Every (9, 9, 9) must be replaced by the
            // expected value, including the zero vectors.
            for ( index_t vertex = 0; vertex < 7; vertex++ )
            {
                stale->set_value( vertex, Vector< 3 > { { 9, 9, 9 } } );
            }
            compute_solid_scalar_function_gradient( *solid, "f" );

            const Vector< 3 > unit { { 1, 1, 1 } };
            // In the left-out cases, vertices 4..6 belong only to the dropped tetrahedron and must
            // read the zero vector.
            const Vector< 3 > second
                = counted ? Vector< 3 > { { 1, 1, 5 } } : Vector< 3 > {};
            const auto volume0 = 1. / 6.;
            const auto volume1 = counted ? height / 6. : 0.;
            // For h = 1e-6: (1/6 (1, 1, 1) + h/6 (1, 1, 5)) / ((1 + h) / 6) gives z of about 1 +
            // 4e-6, which the 1e-8 tolerance tells apart from 1. The dropped cases give (1, 1, 1).
            const auto shared
                = ( unit * volume0 + second * volume1 ) / ( volume0 + volume1 );
            const std::vector< Vector< 3 > > expected { shared, unit, unit,
                unit, second, second, second };
            for ( index_t vertex = 0; vertex < expected.size(); vertex++ )
            {
                expect_near( gradient_at( *solid, "f_gradient", vertex ),
                    expected[vertex], 1e-8, vertex );
            }
        }
    }

    TEST( SolidScalarFunctionGradient, PolyhedraOtherThanTetrahedraAreLeftOut )
    {
        // Vertices 0..11 belong to two hexahedra only, 12..15 to a
        // tetrahedron.
        const auto solid = quarn::test::two_hexahedra_and_a_tetrahedron();
        std::vector< double > values;
        for ( index_t vertex = 0; vertex < solid->nb_vertices(); vertex++ )
        {
            const auto& p = solid->point( vertex );
            // f = 3 x - z, whose gradient is (3, 0, -1).
            values.push_back( 3 * p.value( 0 ) - p.value( 2 ) );
        }
        set_values( *solid, "f", values );
        compute_solid_scalar_function_gradient( *solid, "f" );
        for ( index_t vertex = 0; vertex < solid->nb_vertices(); vertex++ )
        {
            // Vertices that belong only to hexahedra keep the zero default, while the
            // tetrahedron's vertices get the exact gradient.
            expect_near( gradient_at( *solid, "f_gradient", vertex ),
                vertex < 12 ? Vector< 3 > {} : Vector< 3 > { { 3, 0, -1 } },
                1e-14, vertex );
        }
    }

    TEST( SolidScalarFunctionGradient, RejectsMissingOrNonDoubleAttributes )
    {
        const auto solid = quarn::test::box_of_tetrahedra( 1 );
        auto& manager = solid->vertex_attribute_manager();
        manager.find_or_create_attribute< VariableAttribute, int >(
            "count", 0 );
        manager.find_or_create_attribute< VariableAttribute, float >(
            "single", 0.F );
        // "clash" itself is a valid double input, so only the creation of the result can fail.
        set_values( *solid, "clash", std::vector< double >( 8, 0. ) );
        manager.find_or_create_attribute< SparseAttribute, Vector< 3 > >(
            "clash_gradient", Vector< 3 > {} );
        struct Case
        {
            std::string attribute;
            std::string message;
        };
        const std::vector< Case > cases {
            { "missing",
                "[compute_solid_scalar_function_gradient] The solid has no "
                "vertex attribute named \"missing\"." },
            { "count",
                "[compute_solid_scalar_function_gradient] The vertex "
                "attribute \"count\" does not hold double values." },
            { "single",
                "[compute_solid_scalar_function_gradient] The vertex "
                "attribute \"single\" does not hold double values." },
            // The result's name is taken by an attribute of another storage.
            { "clash",
                "[AttributeManager::find_or_create_attribute] Do not "
                "instantiate an attribute if an instantiated attribute of the "
                "same name with different storage already exists." },
        };
        for ( const auto& [attribute, message] : cases )
        {
            // Each call must throw, and with exactly this message.
            EXPECT_EQ( exception_message(
                           [&] {
                               compute_solid_scalar_function_gradient(
                                   *solid, attribute );
                           } ),
                message );
        }
        // These two rejected inputs must leave no result attribute behind.
        EXPECT_FALSE( manager.attribute_exists( "missing_gradient" ) );
        EXPECT_FALSE( manager.attribute_exists( "count_gradient" ) );
    }
} // namespace
