/*
 * Decides whether a point lies inside a block of a BRep by casting rays from it and counting how
 * often each crosses the block's boundary surfaces, where an odd count means inside. The
 * constructor indexes every surface mesh once, in an AABB tree paired with a typical polygon size.
 * It also fixes a tolerance from the model's size and gathers unit ray directions: the caller's
 * first, then seeded random ones. A query rejects points outside the boundary box, accepts points
 * within tolerance of a boundary, then votes over rays, discarding any ray that passes too close
 * to an edge, a vertex or a triangle's plane. Long rays are cut into short chunks before the trees
 * are queried, so each query returns only nearby polygons.
 */
#include <corvane/model/brep_ray_tracing.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <random>

#include <absl/container/flat_hash_map.h>

#include <corvane/geometry/aabb_tree.hpp>
#include <corvane/geometry/bounding_box.hpp>
#include <corvane/mesh/distance_to_triangle.hpp>
#include <corvane/mesh/mesh_aabb_trees.hpp>

namespace quarn
{
    namespace
    {
        // A Fibonacci sphere of 8 points, turned so that every direction is
        // at least 18 degrees from the axes and the face and cube diagonals,
        // and from every other direction and its opposite.
        constexpr std::array< std::array< double, 3 >, 8 > DEFAULT_DIRECTIONS {
            { { 0.9172, -0.2669, -0.2958 }, { 0.6037, 0.7393, 0.2983 },
                { 0.3040, -0.8367, 0.4555 }, { 0.2510, 0.3556, -0.9003 },
                { -0.2388, 0.3634, 0.9005 }, { -0.3321, -0.8257, -0.4560 },
                { -0.5783, 0.7595, -0.2979 }, { -0.9258, -0.2358, 0.2956 } }
        };

        // Fallback directions after the caller's, from a fixed seed so that
        // answers never change from one run to the next.
        constexpr index_t NB_FALLBACK_DIRECTIONS = 64;
        constexpr unsigned FALLBACK_SEED = 20240611;

        // Relative to the model's size.
        constexpr double RELATIVE_TOLERANCE = 1e-9;

        // Rays closer than this sine to a polygon's plane are grazing: where
        // they meet the plane is too uncertain to classify.
        constexpr double GRAZING_SINE = 1e-6;

        // Each chunk of a ray queried against a tree is about this many
        // typical polygon sizes long, and a ray has at most so many chunks.
        constexpr double CHUNK_LENGTH_IN_ELEMENTS = 2.;
        constexpr index_t MAX_NB_CHUNKS = 1024;

        // Outcome for one ray and one triangle; an uncertain one makes the whole ray unusable for
        // counting.
        enum struct Crossing
        {
            miss,
            hit,
            uncertain
        };

        // Turns the constant table into vectors; the implementation normalizes them again when it
        // stores them.
        std::vector< Vector< 3 > > default_directions()
        {
            std::vector< Vector< 3 > > directions;
            for ( const auto& direction : DEFAULT_DIRECTIONS )
            {
                directions.emplace_back( direction );
            }
            return directions;
        }

        // Zero for an empty mesh; when every sampled polygon box has zero diagonal, falls back to
        // the tree's box diagonal so that chunk lengths derived from it stay positive.
        double typical_polygon_size(
            const SurfaceMesh< 3 >& mesh, const AABBTree< 3 >& tree )
        {
            if ( mesh.nb_polygons() == 0 )
            {
                return 0;
            }
            // The mean diagonal of the polygon boxes, estimated on at most
            // a few hundred polygons spread over the mesh.
            const auto step
                = std::max< index_t >( 1, mesh.nb_polygons() / 256 );
            // Example: 1000 polygons give a step of 3, sampling polygons 0, 3, …, 999, which is
            // 334 of them.
            double sum { 0 };
            index_t count { 0 };
            for ( index_t p = 0; p < mesh.nb_polygons(); p += step )
            {
                BoundingBox< 3 > box;
                for ( const auto v : mesh.polygon_vertices( p ) )
                {
                    box.add_point( mesh.point( v ) );
                }
                sum += box.diagonal().length();
                ++count;
            }
            const auto mean = sum / count;
            return mean > 0 ? mean : tree.bounding_box().diagonal().length();
        }

        // Grows the box by `margin` on every side, so its diagonal lengthens by 2·√3·margin.
        BoundingBox< 3 > enlarged( const BoundingBox< 3 >& box, double margin )
        {
            BoundingBox< 3 > result;
            const Point< 3 > offset { { margin, margin, margin } };
            result.add_point( box.min() - offset );
            result.add_point( box.max() + offset );
            return result;
        }

        // Where a ray from `origin` (inside the box) leaves the box.
        double exit_distance( const Point< 3 >& origin,
            const Vector< 3 >& direction, const BoundingBox< 3 >& box )
        {
            // Infinity remains only when the direction is zero.
            auto distance = std::numeric_limits< double >::infinity();
            for ( local_index_t axis = 0; axis < 3; ++axis )
            {
                const auto d = direction.value( axis );
                // Each axis with a nonzero component gives the distance to the slab face the ray
                // heads for, and the nearest face is where the ray leaves. Example: origin x 0,
                // box max x 2 and component 0.5 give 4.
                if ( d > 0 )
                {
                    distance = std::min( distance,
                        ( box.max().value( axis ) - origin.value( axis ) )
                            / d );
                }
                else if ( d < 0 )
                {
                    distance = std::min( distance,
                        ( box.min().value( axis ) - origin.value( axis ) )
                            / d );
                }
            }
            // Keeps a rounding error on an origin lying on the box surface from giving a negative
            // length.
            return std::max( distance, 0. );
        }

        // Whether the ray segment [origin, origin + length * direction]
        // crosses the triangle, classified with a margin of `tolerance`
        // around its edges: `uncertain` when the ray passes that close to an
        // edge or vertex, or grazes the triangle's plane. The origin is
        // known to be farther than `tolerance` from the triangle.
        Crossing ray_triangle_crossing( const Point< 3 >& origin,
            const Vector< 3 >& direction, double length,
            const std::array< Point< 3 >, 3 >& triangle, double tolerance )
        {
            const Vector< 3 > ab { triangle[0], triangle[1] };
            const Vector< 3 > ac { triangle[0], triangle[2] };
            const auto normal = ab.cross( ac );
            // Twice the triangle's area; dividing by it below turns dot products with `normal`
            // into dot products with the unit normal.
            const auto area2 = normal.length();
            if ( area2 == 0 )
            {
                // A flat triangle holds no crossing of its own: a ray
                // through it crosses its neighbours' edges, which are
                // uncertain already.
                return Crossing::miss;
            }
            const Vector< 3 > to_origin { triangle[0], origin };
            // `height` is the origin's signed distance to the plane; with a unit `direction`,
            // `slope` is the sine of the angle between the ray and the plane.
            const auto height = to_origin.dot( normal ) / area2;
            const auto slope = direction.dot( normal ) / area2;
            if ( std::fabs( slope ) <= GRAZING_SINE )
            {
                // A grazing ray is a miss only if both ends lie on the same side of the plane and
                // farther than the tolerance from it; otherwise it may run inside the plane.
                const auto end_height = height + length * slope;
                const bool stays_on_one_side
                    = std::min( std::fabs( height ), std::fabs( end_height ) )
                        > tolerance
                    && ( height > 0 ) == ( end_height > 0 );
                return stays_on_one_side ? Crossing::miss : Crossing::uncertain;
            }
            // Beyond `length` the ray has left the box of every triangle.
            const auto t = -height / slope;
            if ( t <= 0 || t > length )
            {
                return Crossing::miss;
            }
            const auto crossing = origin + direction * t;
            // Signed distances from the crossing point to the three edge
            // lines, positive inside.
            auto closest_edge = std::numeric_limits< double >::infinity();
            for ( local_index_t e = 0; e < 3; ++e )
            {
                // Edge e joins the two vertices other than vertex e.
                const auto& from = triangle[( e + 1 ) % 3];
                const auto& to = triangle[( e + 2 ) % 3];
                const Vector< 3 > edge { from, to };
                const auto edge_length = edge.length();
                // The cross product's length is the edge length times the distance to the edge
                // line. Its dot with the normal gives the sign, positive on the triangle's side,
                // and the division scales the result to a length.
                const auto inside
                    = edge.cross( Vector< 3 > { from, crossing } ).dot( normal )
                    / ( area2 * edge_length );
                closest_edge = std::min( closest_edge, inside );
            }
            // A hit needs the crossing to lie farther than the tolerance inside every edge. Being
            // farther than the tolerance outside any edge is a miss, and the band between is
            // uncertain.
            if ( closest_edge > tolerance )
            {
                return Crossing::hit;
            }
            return closest_edge < -tolerance ? Crossing::miss
                                             : Crossing::uncertain;
        }
    } // namespace

    class BRepRayTracing::Impl
    {
        // Search data built once per surface: the tree over polygon boxes and the polygon size
        // that sets chunk lengths.
        struct SurfaceIndex
        {
            AABBTree< 3 > tree;
            double polygon_size;
        };

    public:
        // The BRep is held by reference and must outlive this object; surfaces added to it after
        // construction have no entry in `surfaces_`.
        Impl( const BRep& brep, std::vector< Vector< 3 > > ray_directions )
            : brep_( brep )
        {
            BoundingBox< 3 > model_box;
            for ( const auto& surface : brep.surfaces() )
            {
                auto tree = create_aabb_tree( surface.mesh() );
                const auto size = typical_polygon_size( surface.mesh(), tree );
                model_box.add_box( tree.bounding_box() );
                surfaces_.emplace(
                    surface.id(), SurfaceIndex { std::move( tree ), size } );
            }
            // With no surface boxes the tolerance is zero, so classification is exact.
            tolerance_ = model_box.is_empty()
                ? 0
                : RELATIVE_TOLERANCE * model_box.diagonal().length();
            for ( const auto& direction : ray_directions )
            {
                directions_.push_back( direction.normalize() );
            }
            // Gaussian coordinates give directions spread evenly over the sphere once normalized;
            // vectors shorter than 1e-3 are drawn again because their direction is unreliable.
            std::mt19937 engine { FALLBACK_SEED };
            std::normal_distribution< double > coordinate;
            // Stops once 64 directions have been added after the caller's.
            while ( directions_.size()
                < ray_directions.size() + NB_FALLBACK_DIRECTIONS )
            {
                const Vector< 3 > direction { { coordinate( engine ),
                    coordinate( engine ), coordinate( engine ) } };
                if ( direction.length() > 1e-3 )
                {
                    directions_.push_back( direction.normalize() );
                }
            }
        }

        bool is_point_inside_block(
            const Point< 3 >& point, const Block3D& block ) const
        {
            // Collects the block's boundary meshes with their indexes and the union of their
            // boxes.
            std::vector< Boundary > boundaries;
            BoundingBox< 3 > box;
            for ( const auto& surface : brep_.boundaries( block ) )
            {
                const auto& index = surfaces_.at( surface.id() );
                boundaries.push_back( { &surface.mesh(), &index } );
                box.add_box( index.tree.bounding_box() );
            }
            // A block with no boundary boxes contains no point.
            if ( box.is_empty() )
            {
                return false;
            }
            // The margin keeps points within tolerance of a boundary inside the box. It also makes
            // every ray end beyond every polygon box, which the crossing test relies on.
            box = enlarged( box, 2 * tolerance_ );
            if ( !box.contains( point ) )
            {
                return false;
            }
            // Points on the boundary count as inside. This check also ensures every later ray
            // origin is farther than the tolerance from all boundary triangles, as the crossing
            // test requires.
            if ( is_on_boundary( point, boundaries ) )
            {
                return true;
            }
            // Votes per parity, index 0 for outside and 1 for inside. The first parity to reach
            // two votes decides; if the directions run out first, inside needs strictly more
            // votes, so a tie or no usable ray gives false. Example: parities 1, uncertain, 0, 1
            // give votes {1, 2} and true.
            std::array< index_t, 2 > votes { 0, 0 };
            for ( const auto& direction : directions_ )
            {
                const auto parity
                    = crossing_parity( point, direction, boundaries, box );
                if ( !parity )
                {
                    continue;
                }
                if ( ++votes[*parity] == 2 )
                {
                    break;
                }
            }
            return votes[1] > votes[0];
        }

    private:
        // Non-owning pointers into a BRep surface's mesh and into `surfaces_`, used for one query.
        struct Boundary
        {
            const SurfaceMesh< 3 >* mesh;
            const SurfaceIndex* index;
        };

        bool is_on_boundary( const Point< 3 >& point,
            const std::vector< Boundary >& boundaries ) const
        {
            // A cube of half side `tolerance_` around the point gathers every polygon whose box it
            // meets, which includes any polygon within tolerance.
            BoundingBox< 3 > around;
            around.add_point( point );
            around = enlarged( around, tolerance_ );
            for ( const auto& boundary : boundaries )
            {
                const DistanceToTriangle< 3 > distance { *boundary.mesh };
                bool on_boundary { false };
                boundary.index->tree.compute_bbox_element_bbox_intersections(
                    around,
                    [&]( index_t polygon ) {
                        // Once one polygon is close enough, the remaining callbacks skip the
                        // distance computation.
                        on_boundary = on_boundary
                            || distance( point, polygon ) <= tolerance_;
                    } );
                if ( on_boundary )
                {
                    return true;
                }
            }
            return false;
        }

        // 0 or 1 crossings modulo 2, or nothing when the ray is uncertain.
        std::optional< index_t > crossing_parity( const Point< 3 >& origin,
            const Vector< 3 >& direction,
            const std::vector< Boundary >& boundaries,
            const BoundingBox< 3 >& box ) const
        {
            // The ray stops where it leaves the enlarged block box, so only crossings inside that
            // box are counted.
            const auto length = exit_distance( origin, direction, box );
            index_t nb_crossings { 0 };
            for ( const auto& boundary : boundaries )
            {
                const auto& mesh = *boundary.mesh;
                for ( const auto polygon : polygons_along(
                          origin, direction, length, *boundary.index ) )
                {
                    const auto vertices = mesh.polygon_vertices( polygon );
                    // Fans each polygon into triangles from its first vertex, so quad 0 1 2 3
                    // gives 0 1 2 and 0 2 3; a ray near the fan diagonal is uncertain too.
                    for ( std::size_t v = 1; v + 1 < vertices.size(); ++v )
                    {
                        const auto crossing
                            = ray_triangle_crossing( origin, direction, length,
                                { mesh.point( vertices[0] ),
                                    mesh.point( vertices[v] ),
                                    mesh.point( vertices[v + 1] ) },
                                tolerance_ );
                        if ( crossing == Crossing::uncertain )
                        {
                            // One uncertain triangle voids the whole count, because a crossing on
                            // a shared edge could be counted once, twice or not at all.
                            return std::nullopt;
                        }
                        if ( crossing == Crossing::hit )
                        {
                            ++nb_crossings;
                        }
                    }
                }
            }
            // An odd count means the origin is inside.
            return nb_crossings % 2;
        }

        // The polygons whose boxes meet the ray segment, each once: the
        // segment is cut into chunks whose boxes stay small, so that a
        // slanted ray does not collect every polygon of its bounding box.
        std::vector< index_t > polygons_along( const Point< 3 >& origin,
            const Vector< 3 >& direction, double length,
            const SurfaceIndex& index ) const
        {
            std::vector< index_t > polygons;
            if ( index.tree.nb_bboxes() == 0 )
            {
                return polygons;
            }
            // Example: length 10 and polygon size 0.5 give chunks of length 1, so 10 chunks. A
            // zero polygon size uses one chunk for the whole segment, and no ray uses more than
            // 1024 chunks.
            const auto chunk_length
                = CHUNK_LENGTH_IN_ELEMENTS * index.polygon_size;
            const auto nb_chunks = chunk_length > 0
                ? static_cast< index_t >(
                    std::clamp( std::ceil( length / chunk_length ), 1.,
                        static_cast< double >( MAX_NB_CHUNKS ) ) )
                : 1;
            for ( index_t c = 0; c < nb_chunks; ++c )
            {
                BoundingBox< 3 > chunk;
                chunk.add_point(
                    origin + direction * ( length * c / nb_chunks ) );
                chunk.add_point(
                    origin + direction * ( length * ( c + 1 ) / nb_chunks ) );
                // Each chunk box is widened by the tolerance so that polygons near the ray are
                // kept; a polygon spanning neighbouring chunks is reported once per chunk.
                index.tree.compute_bbox_element_bbox_intersections(
                    enlarged( chunk, tolerance_ ),
                    [&polygons]( index_t polygon )
                    { polygons.push_back( polygon ); } );
            }
            // Sorting and then removing adjacent duplicates leaves each polygon once, in
            // increasing index order.
            std::sort( polygons.begin(), polygons.end() );
            polygons.erase( std::unique( polygons.begin(), polygons.end() ),
                polygons.end() );
            return polygons;
        }

        const BRep& brep_;
        // Keyed by surface id and filled only in the constructor.
        absl::flat_hash_map< uuid, SurfaceIndex > surfaces_;
        double tolerance_ { 0 };
        // Unit directions tried in order: the caller's first, then the fallbacks.
        std::vector< Vector< 3 > > directions_;
    };

    BRepRayTracing::BRepRayTracing( const BRep& brep )
        : BRepRayTracing( brep, default_directions() )
    {
    }

    BRepRayTracing::BRepRayTracing(
        const BRep& brep, std::vector< Vector< 3 > > ray_directions )
        : impl_( std::make_unique< Impl >( brep, std::move( ray_directions ) ) )
    {
    }

    // Defined here, where Impl is complete, because destroying the unique pointer needs its full
    // type.
    BRepRayTracing::BRepRayTracing( BRepRayTracing&& ) noexcept = default;
    BRepRayTracing& BRepRayTracing::operator=(
        BRepRayTracing&& ) noexcept = default;
    BRepRayTracing::~BRepRayTracing() = default;

    bool BRepRayTracing::is_point_inside_block(
        const Point< 3 >& point, const Block3D& block ) const
    {
        // The object must not have been moved from, since moving leaves `impl_` empty.
        return impl_->is_point_inside_block( point, block );
    }
} // namespace quarn
