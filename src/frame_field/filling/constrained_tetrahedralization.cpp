#include "constrained_tetrahedralization.hpp"

#include <string>

#include <corvane/basic/corvane_exception.hpp>

#ifdef QUARN_WITH_TETGEN
#    include <tetgen.h>
#endif

namespace quarn::detail
{
#ifdef QUARN_WITH_TETGEN
    std::vector< std::array< index_t, 4 > > tetrahedralize_cavity(
        CavityVertices& vertices,
        const std::vector< std::array< index_t, 3 > >& triangles,
        const std::vector< Coordinates >& holes )
    {
        std::vector< std::array< index_t, 4 > > result;
        if ( triangles.empty() )
        {
            return result;
        }
        absl::flat_hash_map< index_t, int > local;
        std::vector< index_t > global;
        for ( const auto& triangle : triangles )
        {
            for ( const auto v : triangle )
            {
                if ( local.try_emplace( v, static_cast< int >( global.size() ) )
                         .second )
                {
                    global.push_back( v );
                }
            }
        }
        // tetgenio releases its arrays with delete[].
        tetgenio in;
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
        for ( std::size_t t = 0; t < triangles.size(); ++t )
        {
            auto& facet = in.facetlist[t];
            tetgenio::init( &facet );
            facet.numberofpolygons = 1;
            facet.polygonlist = new tetgenio::polygon[1];
            tetgenio::init( &facet.polygonlist[0] );
            facet.polygonlist[0].numberofvertices = 3;
            facet.polygonlist[0].vertexlist = new int[3];
            for ( local_index_t v = 0; v < 3; ++v )
            {
                facet.polygonlist[0].vertexlist[v] = local.at( triangles[t][v] );
            }
        }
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
        tetgenio out;
        // p: the triangles bound the domain; Y: no point added on them;
        // Q: quiet.
        std::string switches { "pYQ" };
        tetgenbehavior behavior;
        if ( !behavior.parse_commandline( switches.data() ) )
        {
            throw CorvaneException {
                "[tetrahedralize_cavity] Bad tetrahedralization switches"
            };
        }
        try
        {
            tetrahedralize( &behavior, &in, &out );
        }
        catch ( int code )
        {
            throw CorvaneException { "[tetrahedralize_cavity] The cavity's "
                                     "surface cannot be tetrahedralized (code ",
                code, ")" };
        }
        for ( int p = in.numberofpoints; p < out.numberofpoints; ++p )
        {
            global.push_back( vertices.add( { out.pointlist[3 * p],
                out.pointlist[3 * p + 1], out.pointlist[3 * p + 2] } ) );
        }
        result.reserve( static_cast< std::size_t >( out.numberoftetrahedra ) );
        for ( int t = 0; t < out.numberoftetrahedra; ++t )
        {
            const auto* corners = &out.tetrahedronlist[t * out.numberofcorners];
            std::array< index_t, 4 > tetrahedron { global[corners[0]],
                global[corners[1]], global[corners[2]], global[corners[3]] };
            const auto& a = vertices.points[tetrahedron[0]];
            if ( dot( vertices.points[tetrahedron[1]] - a,
                     cross( vertices.points[tetrahedron[2]] - a,
                         vertices.points[tetrahedron[3]] - a ) )
                < 0 )
            {
                std::swap( tetrahedron[2], tetrahedron[3] );
            }
            result.push_back( tetrahedron );
        }
        return result;
    }
#else
    std::vector< std::array< index_t, 4 > > tetrahedralize_cavity(
        CavityVertices&, const std::vector< std::array< index_t, 3 > >&,
        const std::vector< Coordinates >& )
    {
        throw CorvaneException { "[tetrahedralize_cavity] This build has no "
                                 "constrained tetrahedralization "
                                 "(QUARN_WITH_TETGEN is off)" };
    }
#endif
} // namespace quarn::detail
