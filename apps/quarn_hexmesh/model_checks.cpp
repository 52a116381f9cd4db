#include "model_checks.hpp"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <numeric>
#include <optional>
#include <vector>

#include <corvane/basic/concatenate.hpp>
#include <corvane/geometry/bounding_box.hpp>
#include <corvane/geometry/vector.hpp>

#include "command_line.hpp"

namespace quarn::apps
{
    namespace
    {
        // Points closer than this share of the model's diagonal coincide.
        constexpr double COINCIDENT { 1e-9 };
        // The tetrahedron's smallest height over its shortest edge: 0.82 for
        // a regular tetrahedron, a few hundredths for a poor but usable one;
        // below this it is flat, and its frames and charts are noise. (A
        // needle, as from a node thrown far away, is long but not flat: its
        // smallest height is about its shortest edge.)
        constexpr double FLAT { 1e-6 };

        // Peak memory of the whole tool (2 threads), measured per input
        // tetrahedron (1.3 kB: 160 MB for 113 000) and per hexahedron of the
        // estimate (1.5 kB: 317 MB for 192 000 on a box), doubled for
        // margin; the base covers the address space that thread arenas,
        // stacks and libraries take before any work (300-400 MB).
        constexpr double BASE_BYTES { 400e6 };
        constexpr double BYTES_PER_TETRAHEDRON { 2.5e3 };
        constexpr double BYTES_PER_HEXAHEDRON { 3e3 };

        // A tetrahedron many target lengths long spans that many cells per
        // axis: on a box the parameterization still holds at 8 lengths per
        // mean edge, while on curved models the share of hexahedra falls
        // fast past 4. Past 16 lengths the cells of a single tetrahedron
        // are guesses (and their enumeration costly): that is a damaged
        // tetrahedron or a size the model was not meshed for.
        constexpr double MAX_MEAN_EDGE_IN_LENGTHS { 8 };
        constexpr double MAX_EDGE_IN_LENGTHS { 16 };

        std::string format_number( double value )
        {
            std::array< char, 32 > text {};
            std::snprintf( text.data(), text.size(), "%.4g", value );
            return text.data();
        }

        // A bound to suggest: rounded up, so that giving it back passes.
        std::string format_at_least( double value )
        {
            return format_number( value * ( 1 + 1e-4 ) );
        }

        std::string format_point( const Point< 3 >& point )
        {
            return concatenate( "(", format_number( point.value( 0 ) ), ", ",
                format_number( point.value( 1 ) ), ", ",
                format_number( point.value( 2 ) ), ")" );
        }

        std::string bytes_text( double bytes )
        {
            return concatenate( format_number( bytes / 1e9 ), " GB" );
        }

        // Two vertices of the block at one position: the tetrahedra around
        // them overlap or leave a crack, whatever their volumes.
        void check_distinct_points( const BRep& model, const Block3D& block )
        {
            const auto& mesh = block.mesh();
            std::vector< index_t > order( mesh.nb_vertices() );
            std::iota( order.begin(), order.end(), 0 );
            std::sort( order.begin(), order.end(),
                [&mesh]( index_t a, index_t b )
                {
                    return mesh.point( a ) < mesh.point( b )
                        || ( mesh.point( a ) == mesh.point( b ) && a < b );
                } );
            for ( index_t k = 1; k < order.size(); ++k )
            {
                if ( mesh.point( order[k - 1] ) == mesh.point( order[k] ) )
                {
                    throw InputError { concatenate(
                        volume_label( model, block ), ": vertices ",
                        order[k - 1], " and ", order[k], " coincide at ",
                        format_point( mesh.point( order[k] ) ),
                        "; merge them or move one" ) };
                }
            }
        }

        struct TetrahedronShape
        {
            double shortest_edge { std::numeric_limits< double >::max() };
            double longest_edge { 0 };
            double edge_sum { 0 };
            double six_volume { 0 };
            // Twice the area of its largest facet.
            double largest_double_area { 0 };
        };

        TetrahedronShape measure_tetrahedron(
            const SolidMesh< 3 >& mesh, index_t tetrahedron )
        {
            std::array< Point< 3 >, 4 > points;
            for ( local_index_t k = 0; k < 4; ++k )
            {
                points[k] = mesh.point(
                    mesh.polyhedron_vertex( { tetrahedron, k } ) );
            }
            TetrahedronShape shape;
            for ( local_index_t a = 0; a < 4; ++a )
            {
                for ( local_index_t b = a + 1; b < 4; ++b )
                {
                    const auto length
                        = Vector< 3 > { points[a], points[b] }.length();
                    shape.shortest_edge
                        = std::min( shape.shortest_edge, length );
                    shape.longest_edge = std::max( shape.longest_edge, length );
                    shape.edge_sum += length;
                }
                const auto& p = points[( a + 1 ) % 4];
                const auto& q = points[( a + 2 ) % 4];
                const auto& r = points[( a + 3 ) % 4];
                shape.largest_double_area = std::max( shape.largest_double_area,
                    Vector< 3 > { p, q }
                        .cross( Vector< 3 > { p, r } )
                        .length() );
            }
            shape.six_volume = Vector< 3 > { points[0], points[1] }.dot(
                Vector< 3 > { points[0], points[2] }.cross(
                    Vector< 3 > { points[0], points[3] } ) );
            return shape;
        }

        // The side of the facet's plane the point lies on, as a sign.
        double side( const SolidMesh< 3 >& mesh,
            const PolyhedronFacetVertices& facet, index_t vertex )
        {
            const auto& origin = mesh.point( facet[0] );
            return Vector< 3 > { origin, mesh.point( facet[1] ) }
                .cross( Vector< 3 > { origin, mesh.point( facet[2] ) } )
                .dot( Vector< 3 > { origin, mesh.point( vertex ) } );
        }

        index_t vertex_off( const SolidMesh< 3 >& mesh, index_t tetrahedron,
            const PolyhedronFacetVertices& facet )
        {
            for ( const auto vertex : mesh.polyhedron_vertices( tetrahedron ) )
            {
                if ( std::find( facet.begin(), facet.end(), vertex )
                    == facet.end() )
                {
                    return vertex;
                }
            }
            return facet[0];
        }

        // A neighbour of higher index on the same side of a shared facet.
        std::optional< index_t > folded_neighbour(
            const SolidMesh< 3 >& mesh, index_t tetrahedron )
        {
            for ( local_index_t f = 0; f < 4; ++f )
            {
                const auto neighbour
                    = mesh.polyhedron_adjacent( { tetrahedron, f } );
                if ( !neighbour || *neighbour < tetrahedron )
                {
                    continue;
                }
                const auto facet
                    = mesh.polyhedron_facet_vertices( { tetrahedron, f } );
                const auto own = side(
                    mesh, facet, vertex_off( mesh, tetrahedron, facet ) );
                const auto other = side(
                    mesh, facet, vertex_off( mesh, *neighbour, facet ) );
                if ( ( own > 0 ) == ( other > 0 ) )
                {
                    return neighbour;
                }
            }
            return std::nullopt;
        }
    } // namespace

    std::string volume_label( const BRep& model, const Block3D& block )
    {
        if ( !block.name().empty() )
        {
            return concatenate( "volume '", block.name(), "'" );
        }
        index_t number { 1 };
        for ( const auto& other : model.blocks() )
        {
            if ( other.id() == block.id() )
            {
                break;
            }
            ++number;
        }
        return concatenate( "volume ", number );
    }

    TetrahedraMeasures check_tetrahedra( const BRep& model )
    {
        BoundingBox< 3 > box;
        for ( const auto& block : model.blocks() )
        {
            box.add_box( block.mesh().bounding_box() );
        }
        const auto coincident = COINCIDENT * box.diagonal().length();
        TetrahedraMeasures measures;
        double edge_sum { 0 };
        for ( const auto& block : model.blocks() )
        {
            const auto& mesh = block.mesh();
            const auto where = [&]( index_t tetrahedron )
            {
                return concatenate( volume_label( model, block ),
                    ", tetrahedron ", tetrahedron, " at ",
                    format_point( mesh.polyhedron_barycenter( tetrahedron ) ) );
            };
            for ( index_t t = 0; t < mesh.nb_polyhedra(); ++t )
            {
                const auto shape = measure_tetrahedron( mesh, t );
                if ( shape.shortest_edge <= coincident )
                {
                    throw InputError { concatenate( where( t ),
                        ": two of its points coincide; the model is "
                        "damaged, mesh it again" ) };
                }
                if ( shape.six_volume
                    <= FLAT * shape.shortest_edge * shape.largest_double_area )
                {
                    throw InputError { concatenate( where( t ),
                        shape.six_volume < 0 ? ": inverted (negative volume)"
                                             : ": flat (no volume)",
                        "; the model is damaged, mesh it again" ) };
                }
                measures.volume += shape.six_volume / 6;
                edge_sum += shape.edge_sum;
                if ( shape.longest_edge > measures.max_edge )
                {
                    measures.max_edge = shape.longest_edge;
                    measures.max_edge_place = where( t );
                }
            }
            // Tetrahedra read inverted from a file come out turned over, so
            // an inverted one shows as a fold: it and a neighbour on the
            // same side of their shared facet.
            for ( index_t t = 0; t < mesh.nb_polyhedra(); ++t )
            {
                if ( const auto neighbour = folded_neighbour( mesh, t ) )
                {
                    throw InputError { concatenate( where( t ),
                        ": overlaps its neighbour, tetrahedron ", *neighbour,
                        " (one of them is inverted); the model is damaged, "
                        "mesh it again" ) };
                }
            }
            measures.tetrahedra += mesh.nb_polyhedra();
            check_distinct_points( model, block );
        }
        measures.mean_edge = measures.tetrahedra > 0
            ? edge_sum / ( 6. * measures.tetrahedra )
            : 0;
        return measures;
    }

    double physical_memory_bytes()
    {
        auto bytes = static_cast< double >( sysconf( _SC_PHYS_PAGES ) )
            * static_cast< double >( sysconf( _SC_PAGE_SIZE ) );
        rlimit limit {};
        if ( getrlimit( RLIMIT_AS, &limit ) == 0
            && limit.rlim_cur != RLIM_INFINITY )
        {
            bytes = std::min( bytes, static_cast< double >( limit.rlim_cur ) );
        }
        return bytes;
    }

    void check_target_size( const TetrahedraMeasures& measures,
        const std::array< double, 3 >& lengths )
    {
        const auto shortest
            = *std::min_element( lengths.begin(), lengths.end() );
        const auto cell_volume = lengths[0] * lengths[1] * lengths[2];
        const auto uniform
            = lengths[0] == lengths[1] && lengths[1] == lengths[2];
        const auto option = uniform ? "--size" : "the shortest of --sizes";

        const auto mean_ratio = measures.mean_edge / shortest;
        if ( mean_ratio > MAX_MEAN_EDGE_IN_LENGTHS )
        {
            throw InputError { concatenate( option, " ",
                format_number( shortest ), " is ", format_number( mean_ratio ),
                " times shorter than the tetrahedra's mean edge ",
                format_number( measures.mean_edge ),
                ", finer than they can resolve: give at least ",
                format_at_least(
                    measures.mean_edge / MAX_MEAN_EDGE_IN_LENGTHS ),
                ", or mesh the model with smaller tetrahedra" ) };
        }
        if ( measures.max_edge / shortest > MAX_EDGE_IN_LENGTHS )
        {
            throw InputError { concatenate( measures.max_edge_place,
                " has an edge of ", format_number( measures.max_edge ), ", ",
                format_number( measures.max_edge / shortest ), " times ",
                option, " ", format_number( shortest ),
                ", longer than the parameterization can follow: give at least ",
                format_at_least( measures.max_edge / MAX_EDGE_IN_LENGTHS ),
                ", or mesh the model with tetrahedra of even size" ) };
        }

        const auto available = physical_memory_bytes();
        const auto hexahedra = measures.volume / cell_volume;
        const auto tetrahedra_bytes = BASE_BYTES
            + BYTES_PER_TETRAHEDRON
                * static_cast< double >( measures.tetrahedra );
        const auto needed = tetrahedra_bytes + BYTES_PER_HEXAHEDRON * hexahedra;
        if ( needed <= available )
        {
            return;
        }
        if ( tetrahedra_bytes >= available )
        {
            throw InputError { concatenate( "the model's ", measures.tetrahedra,
                " tetrahedra need about ", bytes_text( tetrahedra_bytes ),
                " of memory, more than the ", bytes_text( available ),
                " available: mesh the model with fewer tetrahedra" ) };
        }
        // The largest number of hexahedra that fits, as a cell size.
        const auto fitting
            = ( available - tetrahedra_bytes ) / BYTES_PER_HEXAHEDRON;
        const auto given = uniform
            ? concatenate( "--size ", format_number( lengths[0] ) )
            : concatenate( "--sizes ", format_number( lengths[0] ), " ",
                format_number( lengths[1] ), " ", format_number( lengths[2] ) );
        throw InputError { concatenate( given, " asks for about ",
            format_number( hexahedra ), " hexahedra (volume ",
            format_number( measures.volume ), " over ",
            format_number( cell_volume ), " per cell), needing about ",
            bytes_text( needed ), " of memory where ", bytes_text( available ),
            " are available: give ",
            uniform ? "a size of at least "
                    : "lengths whose product is at least ",
            format_at_least( uniform ? std::cbrt( measures.volume / fitting )
                                     : measures.volume / fitting ) ) };
    }
} // namespace quarn::apps
