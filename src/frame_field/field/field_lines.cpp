/*
 * Traces short streamlines of a frame field over its tetrahedral solid and returns them as one
 * edged curve. The constructor marks border vertices and derives a step and a radius from the mean
 * edge length. compute_lines then seeds each axis at every vertex not yet near a line on that
 * axis, traces one line each way and commits those kept. Committing floods each nearby vertex's
 * distance to the closest committed point on that axis. These distances both block new seeds and
 * end traces that reach occupied vertices.
 */
#include <quarn/numerics/frame_field/field_lines.hpp>

#include <array>
#include <limits>
#include <vector>

#include "../solid_vertex_search.hpp"
#include <corvane/basic/logger.hpp>
#include <corvane/geometry/frame_transform.hpp>
#include <corvane/geometry/nn_search.hpp>
#include <corvane/geometry/point_point_distance.hpp>
#include <corvane/mesh/edged_curve_builder.hpp>
#include <quarn/numerics/frame_field/frame_field.hpp>

namespace
{
    using namespace quarn;

    using AxisDistances = std::array< double, 3 >;

    // Each kept line has this many edges and one more point.
    constexpr index_t NB_LINE_STEPS { 10 };
    // Below this a vertex counts as lying on a line already drawn (or on the
    // border, whose distances are zero).
    constexpr double OCCUPIED_DISTANCE { 1e-6 };

    // axis and sign are read in the frame of vertex, the solid vertex nearest position. They can
    // change along a line as neighbouring frames permute their axes.
    struct LinePoint
    {
        Point< 3 > position;
        index_t vertex;
        local_index_t axis;
        int sign;
    };

    // An edge shared by several tetrahedra counts once per tetrahedron.
    double mean_tetrahedron_edge_length( const TetrahedralSolid< 3 >& solid )
    {
        double sum { 0 };
        for ( index_t tetrahedron = 0; tetrahedron < solid.nb_polyhedra();
              tetrahedron++ )
        {
            for ( const auto& edge :
                solid.polyhedron_edges_vertices( tetrahedron ) )
            {
                sum += point_point_distance(
                    solid.point( edge[0] ), solid.point( edge[1] ) );
            }
        }
        // Each tetrahedron contributes six edges. For example, two tetrahedra whose edges sum to
        // 3.0 and 3.6 give 6.6 / 12 = 0.55.
        return sum / ( 6. * solid.nb_polyhedra() );
    }
} // namespace

namespace quarn
{
    class FieldLines::Impl
    {
    public:
        // Distances start at the largest double, so every vertex can seed until something lowers
        // it. Border marking must happen before any trace.
        explicit Impl( const FrameField& frame_field )
            : frame_field_( frame_field )
            , solid_( frame_field.solid() )
            , vertex_search_( detail::solid_vertex_search( solid_ ) )
            , distances_( solid_.nb_vertices(),
                  AxisDistances { std::numeric_limits< double >::max(),
                      std::numeric_limits< double >::max(),
                      std::numeric_limits< double >::max() } )
        {
            mark_border_vertices();
            // With h = 0.1, step_ is 0.05 and radius_ is 0.2. A ten-step line then spans about 0.5
            // when the frame directions have unit length.
            const auto h = mean_tetrahedron_edge_length( solid_ );
            step_ = 0.5 * h;
            radius_ = 2. * h;
        }

        std::unique_ptr< EdgedCurve< 3 > > compute_lines()
        {
            Logger::trace( "[FieldLines] Computing field lines" );
            auto curve = EdgedCurve< 3 >::create();
            auto builder = EdgedCurveBuilder< 3 >::create( *curve );
            for ( local_index_t axis = 0; axis < 3; axis++ )
            {
                for ( index_t seed = 0; seed < solid_.nb_vertices(); seed++ )
                {
                    // A seed is taken only while no committed point on this axis lies within the
                    // radius. A NaN distance fails this test and so does not block seeding.
                    if ( radius_ > distances_[seed][axis] )
                    {
                        continue;
                    }
                    // Both directions start from the same seed. The first commit lowers the seed's
                    // own distance to zero, which ends the second trace if its first step lands
                    // nearest the seed on the same axis.
                    for ( const auto sign : { -1, 1 } )
                    {
                        const auto line = trace( seed, axis, sign );
                        if ( !line.empty() )
                        {
                            commit( line, *builder );
                        }
                    }
                }
            }
            return curve;
        }

    private:
        // Border vertices never seed a line, and a line reaching one is
        // dropped.
        void mark_border_vertices()
        {
            for ( index_t tetrahedron = 0; tetrahedron < solid_.nb_polyhedra();
                  tetrahedron++ )
            {
                for ( local_index_t facet = 0; facet < 4; facet++ )
                {
                    const PolyhedronFacet polyhedron_facet { tetrahedron,
                        facet };
                    if ( !solid_.is_polyhedron_facet_on_border(
                             polyhedron_facet ) )
                    {
                        continue;
                    }
                    for ( local_index_t v = 0; v < 3; v++ )
                    {
                        // Zero on all three axes, which is below OCCUPIED_DISTANCE.
                        distances_[solid_.polyhedron_facet_vertex(
                            { polyhedron_facet, v } )]
                            = AxisDistances {};
                    }
                }
            }
        }

        // The 11 points of the line, or none when it is dropped.
        std::vector< LinePoint > trace(
            index_t seed, local_index_t axis, int sign ) const
        {
            std::vector< LinePoint > line;
            line.reserve( NB_LINE_STEPS + 1 );
            line.push_back( { solid_.point( seed ), seed, axis, sign } );
            for ( index_t step = 0; step < NB_LINE_STEPS; step++ )
            {
                const auto last = line.back();
                const auto& frame = frame_field_.frame( last.vertex );
                // The step length is step_ times the length of the frame direction, so it equals
                // step_ only for unit directions.
                const auto next = last.position
                    + frame.direction( last.axis ) * ( step_ * last.sign );
                // The position carries on unsnapped. The nearest vertex only supplies the next
                // frame and the occupancy test.
                const auto nearest = vertex_search_.closest_neighbor( next );
                const FrameTransform< 3 > transform { frame,
                    frame_field_.frame( nearest ) };
                const auto nearest_axis = transform.direction( last.axis );
                // A vertex is occupied only when a committed point lies within OCCUPIED_DISTANCE
                // of it. Examples are a border vertex, or the seed of a committed line whose first
                // point is that seed's own position.
                if ( distances_[nearest][nearest_axis] < OCCUPIED_DISTANCE )
                {
                    return {};
                }
                // The sign belongs to the matched axis of the nearest
                // frame; read at the current axis index it would reverse
                // the line wherever neighbouring frames permute their axes.
                line.push_back( { next, nearest, nearest_axis,
                    last.sign * transform.orientation( nearest_axis ) } );
            }
            return line;
        }

        void commit( const std::vector< LinePoint >& line,
            EdgedCurveBuilder< 3 >& builder )
        {
            // Points are created one after another, so point k has index base + k.
            const auto base = builder.create_point( line.front().position );
            flood_distances( line.front() );
            for ( index_t k = 1; k < line.size(); k++ )
            {
                builder.create_point( line[k].position );
                flood_distances( line[k] );
            }
            // trace returns either nothing or NB_LINE_STEPS + 1 points, and these edge indices
            // depend on that.
            for ( index_t k = 0; k < NB_LINE_STEPS; k++ )
            {
                builder.create_edge( base + k, base + k + 1 );
            }
        }

        // Lowers the distances for the point's axis around its vertex. Only
        // a strict improvement spreads further, so the outcome is the
        // minimum over the vertices reachable within the radius whatever
        // the visiting order.
        void flood_distances( const LinePoint& point )
        {
            // A vertex can be pushed many times. The strict-improvement test stops repeat
            // expansions.
            std::vector< index_t > stack { point.vertex };
            while ( !stack.empty() )
            {
                const auto vertex = stack.back();
                stack.pop_back();
                const auto distance = point_point_distance(
                    solid_.point( vertex ), point.position );
                // Beyond the radius a vertex is neither lowered nor expanded. If the point's own
                // vertex already lies beyond it, nothing changes.
                if ( distance > radius_ )
                {
                    continue;
                }
                auto& vertex_distance = distances_[vertex][point.axis];
                // The negated comparison means a NaN distance is never stored.
                if ( !( vertex_distance > distance ) )
                {
                    continue;
                }
                vertex_distance = distance;
                // Neighbours are lowered on the same axis index, with no frame transform between
                // their frames.
                for ( const auto tetrahedron :
                    solid_.polyhedra_around_vertex( vertex ) )
                {
                    for ( local_index_t v = 0; v < 4; v++ )
                    {
                        const auto neighbor
                            = solid_.polyhedron_vertex( { tetrahedron, v } );
                        if ( neighbor != vertex )
                        {
                            stack.push_back( neighbor );
                        }
                    }
                }
            }
        }

        const FrameField& frame_field_;
        const TetrahedralSolid< 3 >& solid_;
        NNSearch< 3 > vertex_search_;
        std::vector< AxisDistances > distances_;
        double step_ { 0 };
        double radius_ { 0 };
    };

    FieldLines::FieldLines( const FrameField& frame_field )
        : impl_( std::make_unique< Impl >( frame_field ) )
    {
    }

    FieldLines::FieldLines( FieldLines&& other ) noexcept = default;

    FieldLines::~FieldLines() = default;

    // Each call builds a fresh curve but keeps the distances left by earlier calls. A second call
    // therefore seeds only where the first left room.
    std::unique_ptr< EdgedCurve< 3 > > FieldLines::compute_lines()
    {
        return impl_->compute_lines();
    }
} // namespace quarn
