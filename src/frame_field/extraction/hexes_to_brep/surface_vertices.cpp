/*
 * Gives the output surface meshes their vertices from the unique vertices of the block meshes.
 * reset_surface_meshes must run first: it puts an empty polygonal mesh and builder on each output
 * surface and builds the AABB trees of the input surfaces. build_surface_vertices then goes
 * through one visit per unique vertex. A vertex already on output lines is copied onto the input
 * surfaces those lines bound or lie in. Any other vertex is projected onto the nearest input
 * surface within tolerance. The projections run in parallel and only read shared state, and all
 * writes happen in the sequential pass that follows.
 */
#include <optional>
#include <vector>

#include <corvane/basic/parallel_for.hpp>
#include <corvane/geometry/ellipse.hpp>
#include <corvane/geometry/projection.hpp>
#include <corvane/mesh/anisotropic_distance_to_triangle.hpp>
#include <corvane/model/brep_aabb_trees.hpp>

#include "block_vertex_visits.hpp"
#include "hexes_to_brep_steps.hpp"
#include "nearest_model_feature.hpp"

namespace quarn::detail
{
    namespace
    {
        struct SurfacePoint
        {
            const Surface3D* input_surface { nullptr };
            Point< 3 > point;
        };

        // The input surfaces near a point, in input order.
        class InputSurfaces
        {
        public:
            // make_search fills surfaces_ while search_ is being built. This works because members
            // start in declaration order: tolerance_ and surfaces_ are declared before search_, so
            // that order must be kept.
            explicit InputSurfaces( const HexesToBRepContext& context )
                : tolerance_( context.tolerance )
                , search_( make_search( context ) )
            {
            }

            // The projection of the point on the nearest surface within
            // tolerance.
            [[nodiscard]] std::optional< SurfacePoint > nearest(
                const Point< 3 >& point ) const
            {
                // The search box bounds the tolerance ellipse around the point, so only elements
                // within the anisotropic tolerance are candidates. The returned feature is an
                // index in surfaces_ order.
                const auto nearest = search_.nearest(
                    point, Ellipse< 3 > { point, tolerance_ }.bounding_box() );
                if ( nearest.feature == NO_ID )
                {
                    return std::nullopt;
                }
                // The distance object of the found surface turns the element into a triangle, and
                // the point is projected onto that triangle, so the result lies on the input
                // surface rather than at the visit point.
                const auto triangle
                    = search_.distance( nearest.feature )
                          .closest_triangle( point, nearest.element )
                          .triangle;
                return SurfacePoint { surfaces_[nearest.feature],
                    point_triangle_projection( point, triangle ) };
            }

        private:
            // Builds three vectors in the same input surface order, so that feature k means
            // surfaces_[k], its tree and its distance. at() needs a tree for every input surface,
            // which reset_surface_meshes provides.
            NearestFeatureElementSearch< AnisotropicDistanceToTriangle< 3 > >
            make_search( const HexesToBRepContext& context )
            {
                std::vector< const AABBTree< 3 >* > trees;
                std::vector< AnisotropicDistanceToTriangle< 3 > > distances;
                for ( const auto& surface : context.input.surfaces() )
                {
                    surfaces_.push_back( &surface );
                    trees.push_back(
                        &context.input_surface_trees.at( surface.id() ) );
                    distances.emplace_back( surface.mesh(), tolerance_ );
                }
                return { std::move( trees ), std::move( distances ) };
            }

            // A reference into the context, so the context must outlive this object.
            const Frame< 3 >& tolerance_;
            std::vector< const Surface3D* > surfaces_;
            NearestFeatureElementSearch< AnisotropicDistanceToTriangle< 3 > >
                search_;
        };

        // Once per surface: a unique vertex already on it keeps its vertex.
        void add_surface_vertex( HexesToBRepContext& context,
            const Surface3D& input_surface, const Point< 3 >& point,
            index_t unique )
        {
            const auto& id = context.output_id(
                Surface3D::component_type_static(), input_surface.id() );
            // If the unique vertex already has a vertex on this output surface, nothing is added.
            // A vertex reached through several lines, or through both incidence and embedding,
            // therefore gets a single surface vertex.
            if ( !context.output.component_mesh_vertices( unique, id ).empty() )
            {
                return;
            }
            // Otherwise a point is appended through the builder set by reset_surface_meshes and
            // linked to the unique vertex.
            const auto vertex
                = context.surfaces.at( id ).mesh_builder->create_point( point );
            context.builder.set_unique_vertex(
                { context.output.surface( id ).component_id(), vertex },
                unique );
        }

        // A line vertex goes on the surfaces the line bounds or lies in, at
        // the line's point.
        void add_line_vertex_to_surfaces( HexesToBRepContext& context,
            const ComponentMeshVertex& line_vertex, index_t unique )
        {
            const auto& output_line
                = context.output.line( line_vertex.component_id.id() );
            // The point comes from the output line mesh, so the surface vertex coincides with the
            // line vertex.
            const auto point = output_line.mesh().point( line_vertex.vertex );
            const auto& input_line
                = *context.lines.at( output_line.id() ).input;
            for ( const auto& surface : context.input.incidences( input_line ) )
            {
                add_surface_vertex( context, surface, point, unique );
            }
            for ( const auto& surface :
                context.input.embedding_surfaces( input_line ) )
            {
                add_surface_vertex( context, surface, point, unique );
            }
        }
    } // namespace

    // work.mesh is read before ownership of the new mesh moves into the model through
    // update_surface_mesh.
    void reset_surface_meshes( HexesToBRepContext& context )
    {
        for ( const auto& surface : context.output.surfaces() )
        {
            auto mesh = PolygonalSurface< 3 >::create();
            auto& work = context.surfaces.at( surface.id() );
            work.mesh = mesh.get();
            work.mesh_builder = PolygonalSurfaceBuilder< 3 >::create( *mesh );
            context.builder.update_surface_mesh(
                surface.id(), std::move( mesh ) );
        }
        // The trees are rebuilt here, so InputSurfaces must be created after this call.
        context.input_surface_trees
            = create_surface_meshes_aabb_trees( context.input );
    }

    void build_surface_vertices( HexesToBRepContext& context )
    {
        const auto& output = context.output;
        const auto visits = first_block_vertex_visits( output );
        std::vector< std::vector< ComponentMeshVertex > > line_vertices(
            visits.size() );
        // Line vertices are gathered sequentially, so the parallel loop below only reads them.
        for ( index_t v = 0; v < visits.size(); ++v )
        {
            line_vertices[v] = output.component_mesh_vertices(
                visits[v].unique_vertex, Line3D::component_type_static() );
        }
        const InputSurfaces surfaces { context };
        std::vector< std::optional< SurfacePoint > > nearest( visits.size() );
        // Only vertices on no line are projected. Each task writes its own slot of nearest, so the
        // tasks share no writes. A vertex with no surface within tolerance stays nullopt and gets
        // no surface vertex.
        parallel_for( static_cast< index_t >( visits.size() ),
            [&]( index_t v )
            {
                if ( line_vertices[v].empty() )
                {
                    nearest[v] = surfaces.nearest( visits[v].point() );
                }
            } );
        // add_surface_vertex changes output meshes and unique-vertex links, so these writes stay
        // sequential.
        for ( index_t v = 0; v < visits.size(); ++v )
        {
            const auto unique = visits[v].unique_vertex;
            for ( const auto& line_vertex : line_vertices[v] )
            {
                add_line_vertex_to_surfaces( context, line_vertex, unique );
            }
            if ( nearest[v] )
            {
                add_surface_vertex( context, *nearest[v]->input_surface,
                    nearest[v]->point, unique );
            }
        }
    }
} // namespace quarn::detail
