/*
 * Fills a cavity bounded by triangles with tetrahedra using TetGen when QUARN_WITH_TETGEN is set,
 * and throws otherwise. The triangles are turned into a compact TetGen input with a map back to
 * global vertex ids. Intersecting triangles are detected before TetGen runs. TetGen is then driven
 * stage by stage so that its errors come back as codes instead of crashing. New points are
 * appended to the shared vertices, each tetrahedron is oriented to positive volume, and every
 * input triangle must appear as a tetrahedron face or the result is reported as failed.
 */
#include "constrained_tetrahedralization.hpp"

#include "triangle_cuts.hpp"

#include <algorithm>
#include <ctime>
#include <string_view>

#include <absl/container/flat_hash_set.h>

#include <corvane/basic/corvane_exception.hpp>

#ifdef QUARN_WITH_TETGEN
#    include <tetgen.h>
#endif

namespace quarn::detail
{
#ifdef QUARN_WITH_TETGEN
    namespace
    {
        // Everything tetgenmesh::freememory releases, so that the destructor
        // does not release it again.
        void forget_freed_memory( tetgenmesh& mesh )
        {
            mesh.bgm = nullptr;
            mesh.points = nullptr;
            mesh.tetrahedrons = nullptr;
            mesh.subfaces = nullptr;
            mesh.tet2segpool = nullptr;
            mesh.flippool = nullptr;
            mesh.cavetetlist = nullptr;
            mesh.caveshlist = nullptr;
            mesh.subsegstack = nullptr;
            mesh.idx2facetlist = nullptr;
            mesh.segmentendpointslist = nullptr;
            mesh.highordertable = nullptr;
        }

        // Turns a TetGen error code into a message; codes not listed, 2 among them, read as
        // "internal error".
        std::string_view failure_reason( int code )
        {
            switch ( code )
            {
            case 1:
                return "out of memory";
            case 3:
                return "the surface intersects itself";
            case 4:
                return "a feature is smaller than the tolerance";
            case 5:
                return "two facets are too close";
            case 10:
                return "invalid input";
            default:
                return "internal error";
            }
        }

        // Used to word the intersection failure that is found before TetGen runs, in TetGen's own
        // terms.
        constexpr int SELF_INTERSECTION { 3 };

        // TetGen's own driver frees its mesh twice when a stage fails (once
        // before throwing the error code, once in the destructor), which
        // crashes the process. These are its stages for "-pY" with the
        // nodes and the tetrahedra as output; on failure the freed pools are
        // forgotten before the mesh is destroyed. Returns TetGen's error
        // code, 0 on success.
        int run_tetgen( tetgenbehavior& behavior, tetgenio& in, tetgenio& out )
        {
            tetgenmesh mesh;
            mesh.b = &behavior;
            mesh.in = &in;
            try
            {
                clock_t clock_time {};
                mesh.initializepools();
                mesh.transfernodes();
                exactinit( behavior.verbose, behavior.noexact,
                    behavior.nostaticfilter, mesh.xmax - mesh.xmin,
                    mesh.ymax - mesh.ymin, mesh.zmax - mesh.zmin );
                mesh.incrementaldelaunay( clock_time );
                mesh.meshsurface();
                out.firstnumber = in.firstnumber;
                out.mesh_dim = in.mesh_dim;
                mesh.recoverboundary( clock_time );
                mesh.carveholes();
                // Steiner point suppression runs only when points were pushed onto the subvertex
                // stack.
                if ( mesh.subvertstack->objects > 0 )
                {
                    mesh.suppresssteinerpoints();
                }
                mesh.recoverdelaunay();
                if ( behavior.optlevel > 0 )
                {
                    mesh.optimizemesh();
                }
                // The J switch passed below sets nojettison, so this is skipped there and output
                // point indices keep those of the input.
                if ( !behavior.nojettison
                     && ( mesh.dupverts > 0 || mesh.unuverts > 0 ) )
                {
                    mesh.jettisonnodes();
                }
                mesh.outnodes( &out );
                // With no tetrahedra the element list is not written and numberoftetrahedra stays
                // zero.
                if ( mesh.tetrahedrons->items > 0 )
                {
                    mesh.outelements( &out );
                }
                return 0;
            }
            catch ( int code )
            {
                // Code 1 (out of memory) is thrown without freeing anything.
                if ( code != 1 )
                {
                    forget_freed_memory( mesh );
                }
                // A thrown 0 becomes 2 so that 0 always means success to callers; 2 reports as
                // "internal error".
                return code == 0 ? 2 : code;
            }
        }

        int run_tetgen( const char* switches, tetgenio& in, tetgenio& out )
        {
            // parse_commandline takes a non-const buffer, so the switches are copied first.
            std::string copy { switches };
            tetgenbehavior behavior;
            if ( !behavior.parse_commandline( copy.data() ) )
            {
                throw CorvaneException {
                    "[tetrahedralize_cavity] Bad tetrahedralization switches"
                };
            }
            return run_tetgen( behavior, in, out );
        }

        // The triangles as TetGen facets, each marked with its index, on
        // the points they use (`global` maps TetGen's points back).
        void fill_input( const CavityVertices& vertices,
            const std::vector< std::array< index_t, 3 > >& triangles,
            const std::vector< Coordinates >& holes, tetgenio& in,
            std::vector< index_t >& global )
        {
            // TetGen indices are handed out in order of first appearance. For example, triangles
            // (7,3,9) and (3,9,12) give global [7,3,9,12] and local 7→0, 3→1, 9→2, 12→3.
            absl::flat_hash_map< index_t, int > local;
            for ( const auto& triangle : triangles )
            {
                for ( const auto v : triangle )
                {
                    if ( local
                             .try_emplace(
                                 v, static_cast< int >( global.size() ) )
                             .second )
                    {
                        global.push_back( v );
                    }
                }
            }
            // tetgenio releases its arrays with delete[].
            in.firstnumber = 0;
            in.numberofpoints = static_cast< int >( global.size() );
            in.pointlist = new REAL[3 * global.size()];
            for ( std::size_t p = 0; p < global.size(); ++p )
            {
                for ( local_index_t axis = 0; axis < 3; ++axis )
                {
                    in.pointlist[3 * p + axis] = vertices.points[global[p]][axis];
                }
            }
            in.numberoffacets = static_cast< int >( triangles.size() );
            in.facetlist = new tetgenio::facet[triangles.size()];
            in.facetmarkerlist = new int[triangles.size()];
            for ( std::size_t t = 0; t < triangles.size(); ++t )
            {
                auto& facet = in.facetlist[t];
                // Each facet and polygon is initialised before its fields are set.
                tetgenio::init( &facet );
                facet.numberofpolygons = 1;
                facet.polygonlist = new tetgenio::polygon[1];
                tetgenio::init( &facet.polygonlist[0] );
                facet.polygonlist[0].numberofvertices = 3;
                facet.polygonlist[0].vertexlist = new int[3];
                for ( local_index_t v = 0; v < 3; ++v )
                {
                    facet.polygonlist[0].vertexlist[v]
                        = local.at( triangles[t][v] );
                }
                // Each facet's marker is its triangle's index, which ties TetGen facets back to
                // the input triangles.
                in.facetmarkerlist[t] = static_cast< int >( t );
            }
            // Hole points are copied as given; they are not part of the point list.
            in.numberofholes = static_cast< int >( holes.size() );
            if ( !holes.empty() )
            {
                in.holelist = new REAL[3 * holes.size()];
                for ( std::size_t h = 0; h < holes.size(); ++h )
                {
                    for ( local_index_t axis = 0; axis < 3; ++axis )
                    {
                        in.holelist[3 * h + axis] = holes[h][axis];
                    }
                }
            }
        }
    } // namespace

    CavityTetrahedralization tetrahedralize_cavity( CavityVertices& vertices,
        const std::vector< std::array< index_t, 3 > >& triangles,
        const std::vector< Coordinates >& holes )
    {
        CavityTetrahedralization result;
        // No triangles gives an empty result with no failure.
        if ( triangles.empty() )
        {
            return result;
        }
        tetgenio in;
        std::vector< index_t > global;
        fill_input( vertices, triangles, holes, in, global );
        // TetGen leaks when it rejects a surface: what it would reject is
        // looked for first.
        result.intersecting = cutting_triangles( vertices.points, triangles );
        // intersecting holds indices into triangles.
        if ( !result.intersecting.empty() )
        {
            result.failure = failure_reason( SELF_INTERSECTION );
            return result;
        }
        tetgenio out;
        // p: the triangles bound the domain; Y: no point added on them;
        // Q: quiet; J: keep the points no tetrahedron uses, so that the
        // output's first points stay the input's.
        if ( const auto code = run_tetgen( "pYQJ", in, out ) )
        {
            // The TetGen code becomes the failure message, and no tetrahedra are returned.
            result.failure = failure_reason( code );
            return result;
        }
        // Output points past the input count are new points TetGen created. Each is appended to
        // vertices and to global, so global goes on mapping output indices to vertex ids.
        for ( int p = in.numberofpoints; p < out.numberofpoints; ++p )
        {
            global.push_back( vertices.add( { out.pointlist[3 * p],
                out.pointlist[3 * p + 1], out.pointlist[3 * p + 2] } ) );
        }
        result.tetrahedra.reserve(
            static_cast< std::size_t >( out.numberoftetrahedra ) );
        for ( int t = 0; t < out.numberoftetrahedra; ++t )
        {
            // Corners are read with a stride of numberofcorners, and only the first four are used.
            const auto* corners = &out.tetrahedronlist[t * out.numberofcorners];
            std::array< index_t, 4 > tetrahedron { global[corners[0]],
                global[corners[1]], global[corners[2]], global[corners[3]] };
            const auto& a = vertices.points[tetrahedron[0]];
            // A negative triple product means negative orientation, and swapping corners 2 and 3
            // fixes it. For a=(0,0,0), b=(1,0,0), c=(0,1,0), d=(0,0,1) the product is 1 and the
            // order is kept; with c and d exchanged it is -1, and they are swapped back.
            if ( dot( vertices.points[tetrahedron[1]] - a,
                     cross( vertices.points[tetrahedron[2]] - a,
                         vertices.points[tetrahedron[3]] - a ) )
                < 0 )
            {
                std::swap( tetrahedron[2], tetrahedron[3] );
            }
            result.tetrahedra.push_back( tetrahedron );
        }
        // Where the surfaces leave a gap, removing the outside and the holes
        // also empties the cavity: every triangle must bound a tetrahedron.
        absl::flat_hash_set< std::array< index_t, 3 > > faces;
        // Each face is stored with its ids sorted, so matching ignores orientation and corner
        // order.
        for ( const auto& tetrahedron : result.tetrahedra )
        {
            for ( local_index_t f = 0; f < 4; ++f )
            {
                std::array< index_t, 3 > face {};
                for ( local_index_t v = 0, n = 0; v < 4; ++v )
                {
                    if ( v != f )
                    {
                        face[n++] = tetrahedron[v];
                    }
                }
                std::sort( face.begin(), face.end() );
                faces.insert( face );
            }
        }
        // Every triangle that is not a face of some tetrahedron is recorded in intersecting, which
        // then also lists gap triangles.
        for ( index_t t = 0; t < triangles.size(); ++t )
        {
            auto face = triangles[t];
            std::sort( face.begin(), face.end() );
            if ( !faces.contains( face ) )
            {
                result.intersecting.push_back( t );
            }
        }
        // The tetrahedra are dropped on failure, but the points already added to vertices stay.
        if ( !result.intersecting.empty() )
        {
            result.failure = "the surface has a gap";
            result.tetrahedra.clear();
        }
        return result;
    }
#else
    // This build has no TetGen, so every call throws.
    CavityTetrahedralization tetrahedralize_cavity( CavityVertices&,
        const std::vector< std::array< index_t, 3 > >&,
        const std::vector< Coordinates >& )
    {
        throw CorvaneException { "[tetrahedralize_cavity] This build has no "
                                 "constrained tetrahedralization "
                                 "(QUARN_WITH_TETGEN is off)" };
    }
#endif
} // namespace quarn::detail
