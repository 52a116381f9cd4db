#include <quarn/numerics/core/solid_scalar_function_gradient.hpp>

#include <array>
#include <cmath>
#include <memory>
#include <typeinfo>
#include <vector>

#include <corvane/basic/attribute.hpp>
#include <corvane/basic/concatenate.hpp>
#include <corvane/basic/corvane_exception.hpp>
#include <corvane/geometry/vector.hpp>

namespace quarn
{
    namespace
    {
        // A tetrahedron whose volume is below this fraction of the product
        // of its edge lengths from vertex 0 is flat up to rounding: its
        // gradient would be noise.
        constexpr double FLAT_TETRAHEDRON_RATIO = 1e-12;

        // A gradient times 6 times a volume, and that weight, summed over
        // tetrahedra; a weight of 0 marks a polyhedron that takes no part.
        struct WeightedGradient
        {
            Vector< 3 > weighted_gradient;
            double weight { 0 };
        };

        std::shared_ptr< const ReadOnlyAttribute< double > > scalar_attribute(
            const SolidMesh< 3 >& mesh, std::string_view attribute_name )
        {
            const auto& manager = mesh.vertex_attribute_manager();
            if ( !manager.attribute_exists( attribute_name ) )
            {
                throw CorvaneException {
                    "[compute_solid_scalar_function_gradient] The solid has "
                    "no vertex attribute named \"",
                    attribute_name, "\"."
                };
            }
            if ( manager.attribute_type( attribute_name )
                != typeid( double ).name() )
            {
                throw CorvaneException {
                    "[compute_solid_scalar_function_gradient] The vertex "
                    "attribute \"",
                    attribute_name, "\" does not hold double values."
                };
            }
            return manager.find_attribute< double >( attribute_name );
        }

        // With e_i = p_i - p_0 and df_i = f_i - f_0, the gradient g solves
        // e_i . g = df_i, so g = ( df_1 e_2 x e_3 + df_2 e_3 x e_1
        // + df_3 e_1 x e_2 ) / det, det = e_1 . ( e_2 x e_3 ) = 6 signed
        // volume. Weighting by |det| leaves the numerator, signed.
        WeightedGradient tetrahedron_gradient( const SolidMesh< 3 >& mesh,
            const ReadOnlyAttribute< double >& values, index_t polyhedron )
        {
            if ( mesh.polyhedron_type( polyhedron )
                != PolyhedronType::tetrahedron )
            {
                return {};
            }
            const auto vertex0 = mesh.polyhedron_vertex( { polyhedron, 0 } );
            const auto& origin = mesh.point( vertex0 );
            const auto value0 = values.value( vertex0 );
            std::array< Vector< 3 >, 3 > edges;
            std::array< double, 3 > differences {};
            for ( local_index_t v = 1; v < 4; v++ )
            {
                const auto vertex = mesh.polyhedron_vertex( { polyhedron, v } );
                edges[v - 1] = Vector< 3 > { origin, mesh.point( vertex ) };
                differences[v - 1] = values.value( vertex ) - value0;
            }
            const auto cross23 = edges[1].cross( edges[2] );
            const auto determinant = edges[0].dot( cross23 );
            const auto scale
                = edges[0].length() * edges[1].length() * edges[2].length();
            if ( !( std::fabs( determinant )
                     > FLAT_TETRAHEDRON_RATIO * scale ) )
            {
                return {};
            }
            auto numerator = cross23 * differences[0]
                + edges[2].cross( edges[0] ) * differences[1]
                + edges[0].cross( edges[1] ) * differences[2];
            if ( determinant < 0 )
            {
                numerator = -numerator;
            }
            return { numerator, std::fabs( determinant ) };
        }
    } // namespace

    std::string compute_solid_scalar_function_gradient(
        const SolidMesh< 3 >& mesh, std::string_view attribute_name )
    {
        const auto attribute = scalar_attribute( mesh, attribute_name );
        const auto& values = *attribute;

        // Serial: a tetrahedron costs a few dozen flops, too little for
        // threads to pay off, and the sums stay in a fixed order.
        std::vector< WeightedGradient > vertices( mesh.nb_vertices() );
        for ( index_t polyhedron = 0; polyhedron < mesh.nb_polyhedra();
              polyhedron++ )
        {
            const auto tetrahedron
                = tetrahedron_gradient( mesh, values, polyhedron );
            if ( tetrahedron.weight == 0 )
            {
                continue;
            }
            for ( local_index_t v = 0; v < 4; v++ )
            {
                auto& vertex
                    = vertices[mesh.polyhedron_vertex( { polyhedron, v } )];
                vertex.weighted_gradient += tetrahedron.weighted_gradient;
                vertex.weight += tetrahedron.weight;
            }
        }

        auto name = concatenate( attribute_name, "_gradient" );
        const auto gradients
            = mesh.vertex_attribute_manager()
                  .find_or_create_attribute< VariableAttribute, Vector< 3 > >(
                      name, Vector< 3 > {},
                      AttributeProperties { false, false, true } );
        for ( index_t vertex = 0; vertex < mesh.nb_vertices(); vertex++ )
        {
            const auto& sums = vertices[vertex];
            gradients->set_value( vertex,
                sums.weight > 0 ? sums.weighted_gradient / sums.weight
                                : Vector< 3 > {} );
        }
        return name;
    }
} // namespace quarn
