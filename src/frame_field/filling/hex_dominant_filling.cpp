/*
 * Fills each block of a tetrahedral model around the hexahedra of a matching hexahedral model.
 * Hexahedra stay as cells, each hexahedron face left facing the cavity gets a pyramid, and the
 * rest of the cavity is tetrahedralized inside the remeshed surfaces. CavityFiller runs one
 * attempt: it indexes border faces, dooms warped faces, builds the cavity boundary, fills block by
 * block, then assembles the model. On any failure it records doomed faces, doomed vertices and a
 * message instead. fill_hexahedral_cavities repeats attempts, removing the doomed hexahedra each
 * time, until one succeeds, nothing more can be removed, or 16 rounds pass.
 */
#include <quarn/numerics/frame_field/internal/hex_dominant_filling.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <optional>
#include <string>

#include <absl/container/flat_hash_set.h>
#include <absl/strings/str_cat.h>

#include <corvane/basic/corvane_exception.hpp>
#include <corvane/basic/logger.hpp>
#include <corvane/basic/timer.hpp>
#include <corvane/model/block.hpp>
#include <corvane/model/surface.hpp>

#include "cavity_model.hpp"
#include "constrained_tetrahedralization.hpp"
#include "model_assembly.hpp"
#include "pyramid_placement.hpp"
#include "triangle_cuts.hpp"

namespace quarn::internal
{
    namespace
    {
        using detail::Coordinates;
        using detail::operator+;
        using detail::operator-;
        using detail::operator*;
        using detail::BlockCells;
        using detail::PrunedModel;
        using detail::Quad;
        using detail::sorted;

        // State is built up by fill() and never cleared, so each instance serves one attempt on
        // one fixed hexahedral model.
        class CavityFiller
        {
        public:
            CavityFiller( const BRep& tetrahedral, const BRep& hexahedral,
                HexDominantFillingReport& report )
                : input_( tetrahedral )
                , hexahedral_( hexahedral )
                , report_( report )
                , vertices_( tetrahedral, hexahedral )
            {
                // surface_index_ numbers input_'s surfaces in iteration order; that position picks
                // a surface's polygons in boundary_.surfaces and is the order assemble_model reads
                // them back in.
                index_t s { 0 };
                for ( const auto& surface : input_.surfaces() )
                {
                    surface_index_.emplace( surface.id(), s++ );
                }
            }

            // The filled model, or nothing when some hexahedra keep the
            // cavity from being meshed: doomed_faces() and doomed_vertices()
            // then say which, failure() why.
            std::optional< BRep > fill()
            {
                // Must run first, since doom_warped_faces and fill_block read border_faces_.
                index_block_faces();
                // Both checks are local: one round gives up the hexahedra
                // that either finds.
                const auto warped = doom_warped_faces();
                // Built even after warped faces were found, so failed quadrangles are also doomed
                // in the same round.
                boundary_ = detail::build_cavity_boundary(
                    input_, hexahedral_, vertices_ );
                const auto& failed = boundary_.failed_quadrangles;
                for ( const auto& quad : failed )
                {
                    doomed_faces_.insert( sorted( quad ) );
                }
                if ( !failed.empty() )
                {
                    // When warped is set, failure_ already holds the warped-face message, so the
                    // separator joins the two.
                    absl::StrAppend( &failure_, warped ? "; " : "",
                        failed.size(),
                        " hexahedron faces could not be made part of the "
                        "model's surfaces" );
                }
                if ( warped || !failed.empty() )
                {
                    return std::nullopt;
                }
                // Blocks are paired by position: the k-th input block is filled around the k-th
                // hexahedral block. cells_ gains one entry per block in that order, which
                // assemble_model reads by block position.
                const auto hexahedral_blocks = hexahedral_.blocks();
                auto output = hexahedral_blocks.begin();
                for ( const auto& block : input_.blocks() )
                {
                    // fill_cavity has already recorded the doomed faces and failure_, so the
                    // attempt simply stops.
                    if ( !fill_block( block, *output ) )
                    {
                        return std::nullopt;
                    }
                    ++output;
                }
                // Reached only when every block filled; vertices_.points holds all points,
                // including any the tetrahedralization added.
                return detail::assemble_model(
                    input_, vertices_.points, boundary_, cells_ );
            }

            [[nodiscard]] const absl::flat_hash_set< Quad >&
            doomed_faces() const
            {
                return doomed_faces_;
            }
            [[nodiscard]] const absl::flat_hash_set< index_t >&
            doomed_vertices() const
            {
                return doomed_vertices_;
            }
            [[nodiscard]] const std::string& failure() const
            {
                return failure_;
            }

        private:
            // Faces that will carry a pyramid (on a block's border, on no
            // surface) but are too warped for one: found before the costly
            // steps, since giving up their hexahedra exposes new faces.
            bool doom_warped_faces()
            {
                // Keys of every quadrangle on the hexahedral model's surfaces; a border face among
                // them lies on a surface and gets no pyramid.
                absl::flat_hash_set< Quad > on_surfaces;
                for ( const auto& surface : hexahedral_.surfaces() )
                {
                    const auto& mesh = surface.mesh();
                    for ( index_t p = 0; p < mesh.nb_polygons(); ++p )
                    {
                        if ( mesh.nb_polygon_vertices( p ) != 4 )
                        {
                            continue;
                        }
                        Quad quad {};
                        for ( local_index_t v = 0; v < 4; ++v )
                        {
                            quad[v] = hexahedral_.unique_vertex(
                                { surface.component_id(),
                                    mesh.polygon_vertex( { p, v } ) } );
                        }
                        on_surfaces.insert( sorted( quad ) );
                    }
                }
                index_t nb_warped { 0 };
                // Two exposed faces with three vertices in common enclose
                // a sliver no pyramid fits in: the face with the larger
                // key gives way, its neighbour keeps its hexahedron.
                absl::flat_hash_map< std::array< index_t, 3 >, Quad > triples;
                std::vector< Quad > exposed;
                // Only border faces on no surface will carry a pyramid, so only they are checked.
                for ( const auto& [key, quad] : border_faces_ )
                {
                    if ( !on_surfaces.contains( key ) )
                    {
                        exposed.push_back( key );
                    }
                }
                // Sorted so the visiting order, and with it which face of a pair gives way, does
                // not depend on hash iteration.
                std::sort( exposed.begin(), exposed.end() );
                for ( const auto& key : exposed )
                {
                    // A face whose pyramid cannot fit is doomed and registers no triples, so it
                    // never makes a later face give way.
                    if ( !detail::pyramid_fits(
                             vertices_.points, border_faces_.at( key ) ) )
                    {
                        doomed_faces_.insert( key );
                        ++nb_warped;
                        continue;
                    }
                    // Dropping each vertex of the sorted key in turn gives four sorted triples, so
                    // two faces sharing three vertices meet on the same key. Example: {1,2,3,4} is
                    // visited first and registers {1,2,3}; {1,2,3,7} then finds that triple taken
                    // and is doomed.
                    for ( local_index_t skipped = 0; skipped < 4; ++skipped )
                    {
                        std::array< index_t, 3 > triple {};
                        for ( local_index_t v = 0, n = 0; v < 4; ++v )
                        {
                            if ( v != skipped )
                            {
                                triple[n++] = key[v];
                            }
                        }
                        const auto [it, inserted]
                            = triples.try_emplace( triple, key );
                        // The later face goes only while the triple's first holder is still alive.
                        // The insert result keeps a face that conflicts on several triples from
                        // being counted twice.
                        if ( !inserted && !doomed_faces_.contains( it->second )
                             && doomed_faces_.insert( key ).second )
                        {
                            ++nb_warped;
                        }
                    }
                }
                // false tells fill() that no face was doomed here.
                if ( nb_warped == 0 )
                {
                    return false;
                }
                failure_ = absl::StrCat( nb_warped,
                    " hexahedron faces are too warped for a pyramid or "
                    "fold onto another one" );
                return true;
            }

            // Maps each vertex of the block's own mesh to its unique vertex in hexahedral_.
            std::vector< index_t > block_uniques(
                const Block3D& block ) const
            {
                std::vector< index_t > uniques( block.mesh().nb_vertices() );
                for ( index_t v = 0; v < uniques.size(); ++v )
                {
                    uniques[v] = hexahedral_.unique_vertex(
                        { block.component_id(), v } );
                }
                return uniques;
            }

            // Hexahedron faces on a block's border, keyed by their sorted
            // vertices, in the hexahedron's outward order.
            void index_block_faces()
            {
                for ( const auto& block : hexahedral_.blocks() )
                {
                    const auto& mesh = block.mesh();
                    const auto uniques = block_uniques( block );
                    for ( index_t p = 0; p < mesh.nb_polyhedra(); ++p )
                    {
                        for ( local_index_t f = 0;
                              f < mesh.nb_polyhedron_facets( p ); ++f )
                        {
                            // Only border facets can face the cavity; the other facets join two
                            // hexahedra of the same block.
                            if ( !mesh.is_polyhedron_facet_on_border( { p, f } ) )
                            {
                                continue;
                            }
                            const auto facet
                                = mesh.polyhedron_facet_vertices( { p, f } );
                            Quad quad {};
                            // Every border facet is read as four vertices, so the block meshes are
                            // taken to hold hexahedra only.
                            for ( local_index_t v = 0; v < 4; ++v )
                            {
                                quad[v] = uniques[facet[v]];
                            }
                            // emplace keeps the first entry, so a face on the border of two blocks
                            // keeps the vertex order of the first block visited.
                            border_faces_.emplace( sorted( quad ), quad );
                        }
                    }
                }
            }

            bool fill_block( const Block3D& block, const Block3D& hexahedral )
            {
                // One BlockCells per call, in block order. The reference stays valid because
                // nothing else grows cells_ before this call returns.
                auto& cells = cells_.emplace_back();
                const auto& mesh = hexahedral.mesh();
                const auto uniques = block_uniques( hexahedral );
                // Keys of all six faces of this block's hexahedra; they tell this block's surface
                // quadrangles apart from those of other blocks.
                absl::flat_hash_set< Quad > own_faces;
                for ( index_t p = 0; p < mesh.nb_polyhedra(); ++p )
                {
                    PolyhedronVertices hexahedron;
                    for ( const auto v : mesh.polyhedron_vertices( p ) )
                    {
                        hexahedron.push_back( uniques[v] );
                    }
                    cells.add( PolyhedronType::hexahedron, hexahedron );
                    for ( local_index_t f = 0; f < 6; ++f )
                    {
                        const auto facet
                            = mesh.polyhedron_facet_vertices( { p, f } );
                        own_faces.insert( sorted( { uniques[facet[0]],
                            uniques[facet[1]], uniques[facet[2]],
                            uniques[facet[3]] } ) );
                    }
                }
                report_.hexahedra += mesh.nb_polyhedra();

                std::vector< std::array< index_t, 3 > > triangles;
                absl::flat_hash_set< Quad > surface_quads;
                std::vector< Quad > cavity_quads;
                // Triangles bound the cavity as they are. Quadrangles are hexahedron faces, each
                // either covered by this block's own cell or given a pyramid.
                const auto add_surface = [&]( const Surface3D& surface )
                {
                    for ( const auto& polygon :
                        boundary_.surfaces[surface_index_.at( surface.id() )] )
                    {
                        if ( polygon.size() == 3 )
                        {
                            triangles.push_back(
                                { polygon[0], polygon[1], polygon[2] } );
                            continue;
                        }
                        const auto key = sorted(
                            { polygon[0], polygon[1], polygon[2], polygon[3] } );
                        surface_quads.insert( key );
                        // This block's own hexahedron already fills that side.
                        if ( own_faces.contains( key ) )
                        {
                            continue;
                        }
                        // Another block's hexahedron: its outward face
                        // looks into this block.
                        const auto other = border_faces_.find( key );
                        // The face of a neighbouring block's hexahedron is taken in that
                        // hexahedron's outward order, so the pyramid on it points into this block.
                        if ( other != border_faces_.end() )
                        {
                            cavity_quads.push_back( other->second );
                        }
                    }
                };
                // Both the block's boundaries and its internal surfaces close the cavity.
                for ( const auto& surface : input_.boundaries( block ) )
                {
                    add_surface( surface );
                }
                for ( const auto& surface : input_.internal_surfaces( block ) )
                {
                    add_surface( surface );
                }
                std::vector< Coordinates > holes;
                // Border faces of this block's hexahedra that lie on none of its surfaces face the
                // cavity directly.
                for ( index_t p = 0; p < mesh.nb_polyhedra(); ++p )
                {
                    for ( local_index_t f = 0; f < 6; ++f )
                    {
                        if ( !mesh.is_polyhedron_facet_on_border( { p, f } ) )
                        {
                            continue;
                        }
                        const auto facet
                            = mesh.polyhedron_facet_vertices( { p, f } );
                        const Quad quad { uniques[facet[0]], uniques[facet[1]],
                            uniques[facet[2]], uniques[facet[3]] };
                        if ( !surface_quads.contains( sorted( quad ) ) )
                        {
                            cavity_quads.push_back( quad );
                        }
                    }
                }
                // One point inside each face-connected group of hexahedra keeps that whole region
                // out of the tetrahedralization.
                for ( const auto p : hexahedra_component_seeds( mesh ) )
                {
                    const auto centre = mesh.polyhedron_barycenter( p );
                    holes.push_back( { centre.value( 0 ), centre.value( 1 ),
                        centre.value( 2 ) } );
                }
                // No cavity is left: the block is hexahedra only.
                if ( cavity_quads.empty() && triangles.empty() )
                {
                    return true;
                }
                const auto result
                    = fill_cavity( cavity_quads, triangles, holes );
                if ( !result )
                {
                    return false;
                }
                const auto& [pyramids, filling] = *result;
                report_.lowered_pyramids += pyramids.nb_lowered;
                report_.shared_apexes += pyramids.nb_shared;
                // apexes is indexed like cavity_quads, so pyramid q stands on quad q with apex
                // apexes[q].
                for ( index_t q = 0; q < cavity_quads.size(); ++q )
                {
                    const auto& quad = cavity_quads[q];
                    cells.add( PolyhedronType::pyramid,
                        { quad[0], quad[1], quad[2], quad[3],
                            pyramids.apexes[q] } );
                }
                report_.pyramids += static_cast< index_t >( cavity_quads.size() );
                for ( const auto& tetrahedron : filling.tetrahedra )
                {
                    cells.add( PolyhedronType::tetrahedron,
                        { tetrahedron[0], tetrahedron[1], tetrahedron[2],
                            tetrahedron[3] } );
                    ++report_.tetrahedra;
                }
                return true;
            }

            // Pyramid apexes and the tetrahedra around them for one cavity.
            struct CavityFilling
            {
                detail::PyramidPlacement pyramids;
                detail::CavityTetrahedralization tetrahedralization;
            };

            // Pyramids on the quadrangles and tetrahedra in the rest of the
            // cavity that `triangles` close; nothing when a pyramid cuts
            // another face however low or the cavity cannot be meshed, the
            // hexahedra at fault then doomed.
            std::optional< CavityFilling > fill_cavity(
                const std::vector< Quad >& quads,
                const std::vector< std::array< index_t, 3 > >& triangles,
                const std::vector< Coordinates >& holes )
            {
                // The surface's own cuts and the pyramids that cut at every
                // height are independent: one round gives up both.
                const auto surface_cuts
                    = detail::cutting_triangles( vertices_.points, triangles );
                // Apexes are placed against the cavity's triangles before any tetrahedralization,
                // so pyramid faults surface first.
                CavityFilling result {
                    detail::place_pyramids( vertices_, quads, triangles ), {}
                };
                const auto& pyramids = result.pyramids;
                // Both lists hold indices into quads; those quadrangles' hexahedra will leave.
                for ( const auto& misplaced :
                    { pyramids.unplaceable, pyramids.cutting } )
                {
                    for ( const auto q : misplaced )
                    {
                        doomed_faces_.insert( sorted( quads[q] ) );
                    }
                }
                const auto nb_misplaced
                    = pyramids.unplaceable.size() + pyramids.cutting.size();
                // The message names whichever of the two faults occurred, with a separator only
                // when both did.
                if ( nb_misplaced > 0 || !surface_cuts.empty() )
                {
                    failure_ = absl::StrCat(
                        nb_misplaced > 0 ? "pyramids cut other faces however low"
                                         : "",
                        nb_misplaced > 0 && !surface_cuts.empty() ? "; " : "",
                        surface_cuts.empty()
                            ? ""
                            : "the surface remeshed around the hexahedra cuts "
                              "itself" );
                    // The cutting surface triangles doom the hexahedra at their vertices, or the
                    // surface faces near them.
                    doom( quads, triangles, surface_cuts );
                    return std::nullopt;
                }
                // The tetrahedralization input is the surface triangles first, then the pyramid
                // sides. An index t at or past triangles.size() therefore names side t -
                // triangles.size(), whose quadrangle side_quads_ keeps for doom().
                auto boundary = triangles;
                side_quads_ = pyramid_sides( quads, pyramids, boundary );
                result.tetrahedralization
                    = detail::tetrahedralize_cavity( vertices_, boundary, holes );
                const auto& tetrahedralization = result.tetrahedralization;
                if ( tetrahedralization.failure.empty() )
                {
                    return result;
                }
                failure_ = absl::StrCat( "the cavity cannot be tetrahedralized: ",
                    tetrahedralization.failure );
                // The triangles the tetrahedralization reports as cutting or leaving a gap decide
                // which hexahedra go.
                doom( quads, triangles, tetrahedralization.intersecting );
                return std::nullopt;
            }

            // Appends the pyramids' sides to `boundary`, except the sides
            // two pyramids share (their faces to each other); returns the
            // quadrangle of each appended side.
            static std::vector< index_t > pyramid_sides(
                const std::vector< Quad >& quads,
                const detail::PyramidPlacement& pyramids,
                std::vector< std::array< index_t, 3 > >& boundary )
            {
                // Counts how many pyramids contribute each side triangle, keyed by its sorted
                // vertices.
                absl::flat_hash_map< std::array< index_t, 3 >, index_t > uses;
                const auto side = [&]( index_t q, local_index_t e )
                {
                    // Side e of quad q joins corners e and e+1 (3 wraps to 0) to the apex.
                    // Example: pyramids on two quads sharing edge {5,9}, both with apex 20, both
                    // give key {5,9,20}; it is counted twice, so neither copy is appended.
                    std::array< index_t, 3 > key { quads[q][e],
                        quads[q][( e + 1 ) % 4], pyramids.apexes[q] };
                    std::sort( key.begin(), key.end() );
                    return key;
                };
                for ( index_t q = 0; q < quads.size(); ++q )
                {
                    for ( local_index_t e = 0; e < 4; ++e )
                    {
                        ++uses[side( q, e )];
                    }
                }
                std::vector< index_t > side_quads;
                for ( index_t q = 0; q < quads.size(); ++q )
                {
                    for ( local_index_t e = 0; e < 4; ++e )
                    {
                        if ( uses.at( side( q, e ) ) > 1 )
                        {
                            continue;
                        }
                        // Appended in the quadrangle's corner order followed by the apex, one
                        // side_quads_ entry per appended side.
                        boundary.push_back( { quads[q][e],
                            quads[q][( e + 1 ) % 4], pyramids.apexes[q] } );
                        side_quads.push_back( q );
                    }
                }
                return side_quads;
            }

            // The hexahedra under the faces that cut others: the pyramids'
            // quadrangles, the hexahedral vertices of surface triangles.
            void doom( const std::vector< Quad >& quads,
                const std::vector< std::array< index_t, 3 > >& triangles,
                const std::vector< index_t >& intersecting )
            {
                // Centres of cutting surface triangles that touch no hexahedral vertex.
                std::vector< Coordinates > off_hexahedra;
                for ( const auto t : intersecting )
                {
                    // A pyramid side: its quadrangle's hexahedron goes.
                    if ( t >= triangles.size() )
                    {
                        doomed_faces_.insert( sorted(
                            quads[side_quads_[t - triangles.size()]] ) );
                        continue;
                    }
                    bool on_hexahedra { false };
                    for ( const auto v : triangles[t] )
                    {
                        // vertices_ numbers hexahedral vertices first, below nb_hexahedral. Each
                        // such vertex of the triangle is doomed, which removes every hexahedron
                        // using it.
                        if ( v < vertices_.nb_hexahedral )
                        {
                            doomed_vertices_.insert( v );
                            on_hexahedra = true;
                        }
                    }
                    if ( !on_hexahedra )
                    {
                        const auto& points = vertices_.points;
                        // Centroid of the triangle.
                        off_hexahedra.push_back( ( 1. / 3 )
                            * ( points[triangles[t][0]]
                                + ( points[triangles[t][1]]
                                    + points[triangles[t][2]] ) ) );
                    }
                }
                doom_faces_near( off_hexahedra );
            }

            // A surface triangle left under the hexahedra's faces (where
            // the surface bends, its centre can project outside them) has
            // no hexahedral vertex: the surface faces around its centre go,
            // those whose middle is within 1.5 times their longest side.
            void doom_faces_near( const std::vector< Coordinates >& centres )
            {
                // Returns early because no triangle needs the spatial search.
                if ( centres.empty() )
                {
                    return;
                }
                const auto& points = vertices_.points;
                struct Face
                {
                    Quad quad;
                    Coordinates middle;
                    double reach;
                };
                std::vector< Face > faces;
                double longest_reach { 0 };
                for ( const auto& surface : boundary_.surfaces )
                {
                    for ( const auto& polygon : surface )
                    {
                        if ( polygon.size() != 4 )
                        {
                            continue;
                        }
                        Face face { { polygon[0], polygon[1], polygon[2],
                                        polygon[3] },
                            { 0, 0, 0 }, 0 };
                        for ( local_index_t e = 0; e < 4; ++e )
                        {
                            // middle averages the four corners; reach is 1.5 times the longest
                            // side. Example: a unit square gives reach 1.5.
                            face.middle = face.middle + 0.25 * points[polygon[e]];
                            face.reach = std::max( face.reach,
                                1.5
                                    * detail::norm( points[polygon[( e + 1 ) % 4]]
                                        - points[polygon[e]] ) );
                        }
                        // The largest reach sets the bin width below.
                        longest_reach = std::max( longest_reach, face.reach );
                        faces.push_back( face );
                    }
                }
                // Centres binned by cells as wide as the longest reach: a
                // face looks at the cells around its own.
                const auto cell = [&]( const Coordinates& point )
                {
                    std::array< std::int64_t, 3 > index {};
                    for ( local_index_t axis = 0; axis < 3; ++axis )
                    {
                        index[axis] = static_cast< std::int64_t >(
                            std::floor( point[axis] / longest_reach ) );
                    }
                    return index;
                };
                absl::flat_hash_map< std::array< std::int64_t, 3 >,
                    std::vector< index_t > >
                    bins;
                for ( index_t c = 0; c < centres.size(); ++c )
                {
                    bins[cell( centres[c] )].push_back( c );
                }
                for ( const auto& face : faces )
                {
                    const auto around = cell( face.middle );
                    bool near { false };
                    // d walks the 3x3x3 offsets: d % 3, (d / 3) % 3 and d / 9, each minus 1, give
                    // -1, 0 or 1 per axis. The walk stops at the first centre found.
                    for ( std::int64_t d = 0; d < 27 && !near; ++d )
                    {
                        const auto bin = bins.find( { around[0] + d % 3 - 1,
                            around[1] + ( d / 3 ) % 3 - 1,
                            around[2] + d / 9 - 1 } );
                        if ( bin == bins.end() )
                        {
                            continue;
                        }
                        for ( const auto c : bin->second )
                        {
                            if ( detail::norm( face.middle - centres[c] )
                                 < face.reach )
                            {
                                near = true;
                                break;
                            }
                        }
                    }
                    if ( near )
                    {
                        doomed_faces_.insert( sorted( face.quad ) );
                    }
                }
            }

            // One hexahedron per group of hexahedra joined by faces.
            static std::vector< index_t > hexahedra_component_seeds(
                const SolidMesh< 3 >& mesh )
            {
                // Union-find over polyhedra. find halves the path as it climbs, and each union
                // makes the smaller root the parent, so each group's root is its smallest index.
                std::vector< index_t > parent( mesh.nb_polyhedra() );
                std::iota( parent.begin(), parent.end(), 0 );
                const auto find = [&parent]( index_t p )
                {
                    while ( parent[p] != p )
                    {
                        parent[p] = parent[parent[p]];
                        p = parent[p];
                    }
                    return p;
                };
                for ( index_t p = 0; p < mesh.nb_polyhedra(); ++p )
                {
                    for ( local_index_t f = 0; f < 6; ++f )
                    {
                        // A facet with no neighbour joins nothing.
                        if ( const auto other
                             = mesh.polyhedron_adjacent( { p, f } ) )
                        {
                            const auto a = find( p );
                            const auto b = find( *other );
                            parent[std::max( a, b )] = std::min( a, b );
                        }
                    }
                }
                std::vector< index_t > seeds;
                for ( index_t p = 0; p < mesh.nb_polyhedra(); ++p )
                {
                    // Roots become seeds, one per group, in increasing order.
                    if ( find( p ) == p )
                    {
                        seeds.push_back( p );
                    }
                }
                return seeds;
            }

            const BRep& input_;
            const BRep& hexahedral_;
            HexDominantFillingReport& report_;
            detail::CavityVertices vertices_;
            detail::CavityBoundary boundary_;
            // Surface id in input_ to its position in boundary_.surfaces.
            absl::flat_hash_map< uuid, index_t > surface_index_;
            // Border faces of all hexahedral blocks: sorted key to quad in the hexahedron's
            // outward order.
            absl::flat_hash_map< Quad, Quad > border_faces_;
            std::vector< BlockCells > cells_;
            // Faces whose hexahedra leave before the next round.
            absl::flat_hash_set< Quad > doomed_faces_;
            // Per pyramid side given to the tetrahedralization, its
            // quadrangle.
            std::vector< index_t > side_quads_;
            // Hexahedral vertices whose hexahedra all leave before the next round.
            absl::flat_hash_set< index_t > doomed_vertices_;
            std::string failure_;
        };
    } // namespace

    // report may be null; the counts then go to a local report.
    BRep fill_hexahedral_cavities( const BRep& tetrahedral,
        const BRep& hexahedral, HexDominantFillingReport* report )
    {
        const Timer timer;
        HexDominantFillingReport local;
        auto& counts = report ? *report : local;
        counts = {};
        // Hexahedra that keep the cavity from being meshed (a face the
        // surface cannot take, a pyramid that cuts the surface) leave it,
        // a few at a time, and the cavity is meshed again.
        constexpr index_t MAX_ROUNDS { 16 };
        std::optional< PrunedModel > pruned;
        index_t removed { 0 };
        for ( index_t round = 0;; ++round )
        {
            // Counts restart each round, so the report describes the successful round;
            // removed_hexahedra carries the total given up so far.
            counts = {};
            counts.removed_hexahedra = removed;
            const auto& hexahedra = pruned ? pruned->model : hexahedral;
            CavityFiller filler { tetrahedral, hexahedra, counts };
            if ( auto model = filler.fill() )
            {
                Logger::info( "[HexDominantFilling] ", counts.hexahedra,
                    " hexahedra (", removed, " given up), ", counts.pyramids,
                    " pyramids (", counts.lowered_pyramids, " lowered), ",
                    counts.tetrahedra, " tetrahedra in ", timer.duration() );
                return std::move( *model );
            }
            // Hexahedra with a doomed face or vertex leave; next.model keeps the same components
            // without those cells.
            auto next = detail::without_hexahedra(
                hexahedra, filler.doomed_faces(), filler.doomed_vertices() );
            // Gives up after the last of MAX_ROUNDS attempts, or when nothing was removed, since
            // the next round would start from the same model.
            if ( round + 1 == MAX_ROUNDS || next.nb_removed == 0 )
            {
                throw CorvaneException {
                    "[fill_hexahedral_cavities] ", filler.failure()
                };
            }
            Logger::info( "[HexDominantFilling] ", filler.failure(), ": ",
                next.nb_removed, " hexahedra go to the cavity" );
            // The running total feeds removed_hexahedra in the next round's report.
            removed += next.nb_removed;
            pruned = std::move( next );
        }
    }
} // namespace quarn::internal

namespace quarn::internal
{
    // Reports whether the build defines QUARN_WITH_TETGEN; without it, filling throws when it
    // reaches the tetrahedralization.
    bool can_fill_hexahedral_cavities()
    {
#ifdef QUARN_WITH_TETGEN
        return true;
#else
        return false;
#endif
    }
} // namespace quarn::internal
