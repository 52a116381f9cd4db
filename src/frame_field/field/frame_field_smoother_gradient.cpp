/*
 * Turns a scalar vertex attribute of each block mesh into alignment constraints. The attribute's
 * gradient is computed per vertex and smoothed once against its neighbours. Each interior vertex
 * is then registered with the normalised smoothed gradient as its target direction and the
 * caller's weight. Blocks without vertices, or without a double attribute of that name, are left
 * out.
 */
#include <typeinfo>

#include <corvane/basic/attribute.hpp>
#include <corvane/basic/attribute_manager.hpp>
#include <corvane/geometry/point_point_distance.hpp>
#include <quarn/numerics/core/solid_scalar_function_gradient.hpp>

#include "frame_field_smoother_impl.hpp"

namespace quarn
{
    namespace
    {
        // Below this distance a neighbour coincides with the vertex.
        constexpr double COINCIDENT_DISTANCE = 1e-6;

        // The average of each vertex's gradient and the inverse-distance
        // weighted mean of its non-coincident neighbours' gradients.
        std::vector< Vector< 3 > > smoothed_gradients(
            const SolidMesh< 3 >& mesh,
            const VariableAttribute< Vector< 3 > >& gradient )
        {
            std::vector< Vector< 3 > > smoothed( mesh.nb_vertices() );
            for ( index_t z = 0; z < mesh.nb_vertices(); ++z )
            {
                const auto& origin = mesh.point( z );
                Vector< 3 > sum;
                double weights = 0;
                for ( const auto other : mesh.vertices_around_vertex( z ) )
                {
                    const auto distance
                        = point_point_distance( origin, mesh.point( other ) );
                    if ( distance < COINCIDENT_DISTANCE )
                    {
                        continue;
                    }
                    // With the 0.5 folded into sum, sum / weights is half the weighted mean. For
                    // example, one neighbour at distance 2 with gradient h gives sum = h / 4 and
                    // weights = 0.5, so the result is g / 2 + h / 2 for a vertex gradient g.
                    sum += ( gradient.value( other ) * 0.5 ) / distance;
                    weights += 1. / distance;
                }
                // When there are no neighbours, or all of them are coincident, weights stays
                // exactly zero and the vertex keeps its own gradient unchanged.
                smoothed[z] = weights == 0.
                    ? gradient.value( z )
                    : gradient.value( z ) * 0.5 + sum / weights;
            }
            return smoothed;
        }
    } // namespace

    void detail::FrameFieldSmootherImpl::add_gradient_constraint(
        std::string_view attribute_name, double weight )
    {
        for ( const auto& block : brep_.blocks() )
        {
            const auto& mesh = block.mesh();
            auto& attributes = mesh.vertex_attribute_manager();
            // The type test compares the stored type name with typeid( double ).name(), so an
            // attribute of any other scalar type is skipped as well.
            if ( mesh.nb_vertices() == 0
                || !attributes.attribute_exists( attribute_name )
                || attributes.attribute_type( attribute_name )
                    != typeid( double ).name() )
            {
                continue;
            }
            const auto gradient_name = compute_solid_scalar_function_gradient(
                mesh, attribute_name );
            auto gradient
                = attributes.find_or_create_attribute< VariableAttribute,
                    Vector< 3 > >(
                    gradient_name, Vector< 3 > {}, { false, false, true } );
            // All smoothed values are computed before any is written back, so the writes below
            // cannot feed into a neighbour's average.
            const auto smoothed = smoothed_gradients( mesh, *gradient );
            for ( index_t z = 0; z < mesh.nb_vertices(); ++z )
            {
                gradient->set_value( z, smoothed[z] );
            }
            for ( index_t v = 0; v < mesh.nb_vertices(); ++v )
            {
                if ( mesh.is_vertex_on_border( v ) )
                {
                    continue;
                }
                const auto& direction = gradient->value( v );
                // The gradient is divided by its own length here, so a non-zero gradient is
                // registered as a unit direction.
                register_vertex( { { block.component_id(), v },
                    direction / direction.length(), weight } );
            }
        }
    }
} // namespace quarn
