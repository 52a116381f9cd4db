/*
 * Builds small models out of lattice-aligned boxes of unit cubes, each cube split into six
 * tetrahedra. LatticeModelBuilder adds a box by meshing its block first, then creating or reusing
 * its corners, lines and surfaces, each cached by lattice position so that boxes sharing a face
 * share the components on it. Every mesh vertex of every component is given the unique vertex of
 * its lattice point, which ties the component meshes together. The caches and brep_ accumulate
 * across add_box calls, and take hands the finished model over.
 */
#include <corvane/model/brep_primitives.hpp>

#include <algorithm>
#include <array>
#include <map>

#include <absl/container/flat_hash_map.h>

#include <corvane/basic/corvane_exception.hpp>
#include <corvane/mesh/edged_curve_builder.hpp>
#include <corvane/mesh/point_set_builder.hpp>
#include <corvane/mesh/surface_mesh_builder.hpp>
#include <corvane/mesh/tetrahedral_solid.hpp>
#include <corvane/mesh/tetrahedral_solid_builder.hpp>
#include <corvane/mesh/triangulated_surface_builder.hpp>
#include <corvane/model/brep_builder.hpp>

namespace quarn
{
    namespace
    {
        using LatticePoint = std::array< index_t, 3 >;

        Point< 3 > position( const LatticePoint& p )
        {
            return Point< 3 > { { double( p[0] ), double( p[1] ),
                double( p[2] ) } };
        }

        // Builds models made of lattice-aligned boxes that meet along whole
        // faces. Components at the same place are shared: two boxes with a
        // common face get one surface, its lines and corners once.
        class LatticeModelBuilder
        {
        public:
            // The block is meshed first because surface() triangulates each face from the block's
            // border facets.
            const uuid& add_box(
                const LatticePoint& min, const LatticePoint& max )
            {
                const auto& block = builder_.add_block();
                const auto block_vertices = mesh_block( block, min, max );
                std::array< uuid, 8 > corners;
                for ( local_index_t c = 0; c < 8; ++c )
                {
                    corners[c] = corner( box_corner( min, max, c ) );
                }
                // Box edges join corners differing in one bit.
                std::map< std::pair< local_index_t, local_index_t >, uuid >
                    edges;
                for ( local_index_t c = 0; c < 8; ++c )
                {
                    for ( local_index_t axis = 0; axis < 3; ++axis )
                    {
                        // Only corners with bit `axis` clear produce an edge, so each of the 12
                        // edges is made once: c = 2 (binary 010) gives edges to 3 and 6 and skips
                        // axis 1, where other == c.
                        const local_index_t other = c | ( 1 << axis );
                        if ( other != c )
                        {
                            edges[{ c, other }]
                                = line( box_corner( min, max, c ),
                                    box_corner( min, max, other ), corners[c],
                                    corners[other] );
                        }
                    }
                }
                for ( local_index_t axis = 0; axis < 3; ++axis )
                {
                    for ( const auto side : { 0, 1 } )
                    {
                        // The four corners of the face, in bit order.
                        std::vector< local_index_t > face_corners;
                        // For axis 0 and side 1 this collects corners 1, 3, 5, 7; the first and
                        // last give the face's low point (max x, min y, min z) and high point max.
                        for ( local_index_t c = 0; c < 8; ++c )
                        {
                            if ( ( ( c >> axis ) & 1 ) == side )
                            {
                                face_corners.push_back( c );
                            }
                        }
                        // A face already made by a neighbouring box comes back from the cache with
                        // the same identifier, so the shared face only gains relations to this
                        // block.
                        const auto& face = surface( block, block_vertices,
                            box_corner( min, max, face_corners.front() ),
                            box_corner( min, max, face_corners.back() ), axis );
                        // Keeps the four edges whose two ends both lie on the face.
                        for ( const auto& [pair, line_id] : edges )
                        {
                            if ( std::count( face_corners.begin(),
                                     face_corners.end(), pair.first )
                                && std::count( face_corners.begin(),
                                    face_corners.end(), pair.second ) )
                            {
                                builder_.add_line_surface_boundary_relationship(
                                    line_id, face );
                            }
                        }
                        builder_.add_surface_block_boundary_relationship(
                            face, block );
                    }
                }
                return block;
            }

            // Adds the diagonal from the origin corner to (m, m, m) with its far end as an
            // internal corner. The six tetrahedra of each cube all share the cube's low-to-high
            // diagonal as an edge, so the line's vertices are block vertices too; for m = 2 they
            // are (0,0,0), (1,1,1) and (2,2,2).
            void add_internal_line( const uuid& block, index_t m )
            {
                const LatticePoint start { 0, 0, 0 };
                const LatticePoint end { m, m, m };
                // `inner` stays valid through the later corner(start) call because corners_ is a
                // std::map, whose elements don't move on insertion.
                const auto& inner = corner( end );
                builder_.add_corner_block_internal_relationship( inner, block );
                const auto& id = line( start, end, corner( start ), inner,
                    LatticePoint { 1, 1, 1 } );
                builder_.add_line_block_internal_relationship( id, block );
            }

            // Moves the model out, so this is the last call on the builder.
            BRep take()
            {
                return std::move( brep_ );
            }

        private:
            // Bit `axis` of c selects max or min on that axis: c = 5 (binary 101) gives (max x,
            // min y, max z).
            static LatticePoint box_corner( const LatticePoint& min,
                const LatticePoint& max, local_index_t c )
            {
                LatticePoint p;
                for ( local_index_t axis = 0; axis < 3; ++axis )
                {
                    p[axis] = ( ( c >> axis ) & 1 ) ? max[axis] : min[axis];
                }
                return p;
            }

            // At most one unique vertex per lattice point; later requests return the cached one.
            index_t unique_vertex( const LatticePoint& p )
            {
                const auto [it, inserted] = unique_.try_emplace( p, NO_ID );
                if ( inserted )
                {
                    it->second = builder_.create_unique_vertex();
                }
                return it->second;
            }

            // Meshes the block and returns the lattice point of each vertex.
            std::vector< LatticePoint > mesh_block( const uuid& block,
                const LatticePoint& min, const LatticePoint& max )
            {
                auto solid = TetrahedralSolid< 3 >::create();
                auto mesh = TetrahedralSolidBuilder< 3 >::create( *solid );
                std::vector< LatticePoint > points;
                absl::flat_hash_map< LatticePoint, index_t > index;
                for ( index_t k = min[2]; k <= max[2]; ++k )
                {
                    for ( index_t j = min[1]; j <= max[1]; ++j )
                    {
                        for ( index_t i = min[0]; i <= max[0]; ++i )
                        {
                            // Vertices are created with i varying fastest and `points` is filled
                            // in the same order, so points[v] is the lattice point of the v-th
                            // created vertex.
                            index.emplace( LatticePoint { i, j, k },
                                mesh->create_point( position( { i, j, k } ) ) );
                            points.push_back( { i, j, k } );
                        }
                    }
                }
                // One tetrahedron per order of the three axes, each walking
                // from the cube's low corner to its high one.
                constexpr std::array< std::array< local_index_t, 3 >, 6 >
                    orders { { { 0, 1, 2 }, { 1, 2, 0 }, { 2, 0, 1 },
                        { 1, 0, 2 }, { 0, 2, 1 }, { 2, 1, 0 } } };
                for ( index_t k = min[2]; k < max[2]; ++k )
                {
                    for ( index_t j = min[1]; j < max[1]; ++j )
                    {
                        for ( index_t i = min[0]; i < max[0]; ++i )
                        {
                            for ( index_t o = 0; o < 6; ++o )
                            {
                                // For o = 0 in the cube at the origin this gives (0,0,0), (1,0,0),
                                // (1,1,0), (1,1,1).
                                LatticePoint corner { i, j, k };
                                std::array< index_t, 4 > tetrahedron {};
                                tetrahedron[0] = index.at( corner );
                                for ( index_t step = 0; step < 3; ++step )
                                {
                                    ++corner[orders[o][step]];
                                    tetrahedron[step + 1] = index.at( corner );
                                }
                                // Odd permutations are negatively oriented.
                                if ( o >= 3 )
                                {
                                    // Swapping two vertices flips orientation, so all six
                                    // tetrahedra end up with the same sign.
                                    std::swap( tetrahedron[1], tetrahedron[2] );
                                }
                                mesh->create_tetrahedron( tetrahedron );
                            }
                        }
                    }
                }
                // Done before the mesh is handed to the block; surface() later asks which facets
                // lie on the border.
                mesh->compute_polyhedron_adjacencies();
                // The builder was made on *solid, so it is released before the solid is moved into
                // the block.
                mesh.reset();
                builder_.update_block_mesh( block, std::move( solid ) );
                const auto block_id = brep_.block( block ).component_id();
                // Interior vertices get unique vertices too, so an internal line through them
                // shares them.
                for ( index_t v = 0; v < points.size(); ++v )
                {
                    builder_.set_unique_vertex(
                        { block_id, v }, unique_vertex( points[v] ) );
                }
                return points;
            }

            const uuid& corner( const LatticePoint& p )
            {
                // A corner is a one-point mesh whose vertex 0 joins the unique vertex of its
                // lattice point.
                const auto [it, inserted] = corners_.try_emplace( p );
                if ( inserted )
                {
                    it->second = builder_.add_corner();
                    builder_.corner_mesh_builder( it->second )
                        ->create_point( position( p ) );
                    builder_.set_unique_vertex(
                        { brep_.corner( it->second ).component_id(), 0 },
                        unique_vertex( p ) );
                }
                return it->second;
            }

            // The line from `start` to `end` through the lattice points
            // `step` apart; by default along the axis that differs.
            const uuid& line( const LatticePoint& start,
                const LatticePoint& end, const uuid& start_corner,
                const uuid& end_corner,
                std::optional< LatticePoint > step = std::nullopt )
            {
                // Keyed by the ordered endpoints so a line reached from either end is one line; on
                // a cache hit its corner relations already exist and are not added again.
                const auto [it, inserted]
                    = lines_.try_emplace( std::minmax( start, end ), uuid {} );
                if ( !inserted )
                {
                    return it->second;
                }
                it->second = builder_.add_line();
                const auto& id = it->second;
                // The default step is 1 on each axis where the endpoints differ, which for a box
                // edge is exactly one axis.
                if ( !step )
                {
                    step = LatticePoint {};
                    for ( local_index_t axis = 0; axis < 3; ++axis )
                    {
                        ( *step )[axis] = start[axis] != end[axis] ? 1 : 0;
                    }
                }
                auto mesh = builder_.line_mesh_builder( id );
                const auto line_id = brep_.line( id ).component_id();
                // The walk starts at the lexicographically smaller endpoint and stops on the
                // larger, which must be reachable in whole steps; for start (0,2,0) and end
                // (0,0,0) it visits (0,0,0), (0,1,0), (0,2,0) and makes edges 0–1 and 1–2.
                auto p = std::min( start, end );
                for ( index_t v = 0;; ++v )
                {
                    mesh->create_point( position( p ) );
                    builder_.set_unique_vertex(
                        { line_id, v }, unique_vertex( p ) );
                    if ( v > 0 )
                    {
                        mesh->create_edge( v - 1, v );
                    }
                    if ( p == std::max( start, end ) )
                    {
                        break;
                    }
                    for ( local_index_t axis = 0; axis < 3; ++axis )
                    {
                        p[axis] += ( *step )[axis];
                    }
                }
                builder_.add_corner_line_boundary_relationship(
                    start_corner, id );
                builder_.add_corner_line_boundary_relationship(
                    end_corner, id );
                return id;
            }

            // The face between `low` and `high` (lying in the plane normal to
            // `axis`), triangulated by the block's border facets on it.
            const uuid& surface( const uuid& block,
                const std::vector< LatticePoint >& block_points,
                const LatticePoint& low, const LatticePoint& high,
                local_index_t axis )
            {
                // Keyed by the face's low and high lattice points, which two boxes sharing a face
                // compute alike; only the first box's block mesh is used to triangulate it.
                const auto [it, inserted]
                    = surfaces_.try_emplace( std::pair { low, high }, uuid {} );
                if ( !inserted )
                {
                    return it->second;
                }
                it->second = builder_.add_surface();
                const auto& id = it->second;
                const auto& solid = brep_.block( block ).mesh();
                auto mesh = builder_.surface_mesh_builder( id );
                // A reference dynamic_cast throws std::bad_cast if the builder is not a
                // triangulated one.
                auto& triangles
                    = dynamic_cast< TriangulatedSurfaceBuilder< 3 >& >( *mesh );
                const auto surface_id = brep_.surface( id ).component_id();
                absl::flat_hash_map< index_t, index_t > surface_vertex;
                // A block vertex is on the face when it lies inside the face's bounding box and on
                // its plane; low and high share the coordinate along `axis`.
                const auto on_face = [&]( index_t v )
                {
                    const auto& p = block_points[v];
                    for ( local_index_t a = 0; a < 3; ++a )
                    {
                        if ( p[a] < low[a] || p[a] > high[a] )
                        {
                            return false;
                        }
                    }
                    return p[axis] == low[axis];
                };
                // For n = 1 each face gets exactly two triangles, from the two tetrahedra with
                // three vertices on it.
                for ( index_t t = 0; t < solid.nb_polyhedra(); ++t )
                {
                    for ( local_index_t f = 0; f < 4; ++f )
                    {
                        if ( !solid.is_polyhedron_facet_on_border( { t, f } ) )
                        {
                            continue;
                        }
                        const auto facet
                            = solid.polyhedron_facet_vertices( { t, f } );
                        if ( !std::all_of(
                                 facet.begin(), facet.end(), on_face ) )
                        {
                            continue;
                        }
                        std::array< index_t, 3 > triangle {};
                        for ( local_index_t k = 0; k < 3; ++k )
                        {
                            // A block vertex shared by several facets becomes one surface vertex,
                            // created on first use along with its unique vertex.
                            const auto [found, added]
                                = surface_vertex.try_emplace( facet[k], NO_ID );
                            if ( added )
                            {
                                found->second = mesh->create_point(
                                    solid.point( facet[k] ) );
                                builder_.set_unique_vertex(
                                    { surface_id, found->second },
                                    unique_vertex( block_points[facet[k]] ) );
                            }
                            triangle[k] = found->second;
                        }
                        triangles.create_triangle( triangle );
                    }
                }
                mesh->compute_polygon_adjacencies();
                return id;
            }

            BRep brep_;
            // Must stay declared after brep_, which it is constructed from.
            BRepBuilder builder_ { brep_ };
            // Lattice point to unique vertex, shared by all components.
            absl::flat_hash_map< LatticePoint, index_t > unique_;
            // Caches of components already made, keyed by lattice position; std::map keeps the
            // returned uuid references stable across insertions.
            std::map< LatticePoint, uuid > corners_;
            std::map< std::pair< LatticePoint, LatticePoint >, uuid > lines_;
            std::map< std::pair< LatticePoint, LatticePoint >, uuid > surfaces_;
        };
    } // namespace

    // One block with 8 corners, 12 lines and 6 surfaces, meshed with 6·n³ tetrahedra.
    BRep build_box_brep( index_t n )
    {
        LatticeModelBuilder model;
        model.add_box( { 0, 0, 0 }, { n, n, n } );
        return model.take();
    }

    // The boxes share the face at x = n, giving 2 blocks, 12 corners, 20 lines and 11 surfaces;
    // the shared surface is added as a boundary of both blocks.
    BRep build_two_boxes_brep( index_t n )
    {
        LatticeModelBuilder model;
        model.add_box( { 0, 0, 0 }, { n, n, n } );
        model.add_box( { n, 0, 0 }, { 2 * n, n, n } );
        return model.take();
    }

    BRep build_box_with_internal_line_brep( index_t n )
    {
        // n / 2 must be at least 1; with n = 1 the internal line would start and end at the origin
        // corner. For n = 5 it ends at (2, 2, 2).
        if ( n < 2 )
        {
            throw CorvaneException { "[build_box_with_internal_line_brep] "
                                     "The box needs at least 2 cubes along "
                                     "each axis, got ",
                n };
        }
        LatticeModelBuilder model;
        const auto block = model.add_box( { 0, 0, 0 }, { n, n, n } );
        model.add_internal_line( block, n / 2 );
        return model.take();
    }
} // namespace quarn
