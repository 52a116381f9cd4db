#include "model_checks.hpp"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <numeric>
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
        // Six times the volume over the cube of the longest edge: 0.71 for
        // a regular tetrahedron, a few hundredths for a poor but usable one;
        // below this the tetrahedron is flat and its frames and charts are
        // noise.
        constexpr double FLAT { 1e-9 };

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
                [&mesh]( index_t a, index_t b ) {
                    return mesh.point( a ) < mesh.point( b )
                        || ( mesh.point( a ) == mesh.point( b ) && a < b );
                } );
            for ( index_t k = 1; k < order.size(); ++k )
            {
                if ( mesh.point( order[k - 1] ) == mesh.point( order[k] ) )
                {
                    throw InputError { concatenate( volume_label( model, block ),
                        ": vertices ", order[k - 1], " and ", order[k],
                        " coincide at ",
                        format_point( mesh.point( order[k] ) ),
                        "; merge them or move one" ) };
                }
            }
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
            for ( index_t t = 0; t < mesh.nb_polyhedra(); ++t )
            {
                std::array< Point< 3 >, 4 > points;
                for ( local_index_t k = 0; k < 4; ++k )
                {
                    points[k] = mesh.point( mesh.polyhedron_vertex( { t, k } ) );
                }
                const auto where = [&]
                {
                    return concatenate( volume_label( model, block ),
                        ", tetrahedron ",
                        t, " at ",
                        format_point( mesh.polyhedron_barycenter( t ) ) );
                };
                double shortest { std::numeric_limits< double >::max() };
                double longest { 0 };
                for ( local_index_t a = 0; a < 4; ++a )
                {
                    for ( local_index_t b = a + 1; b < 4; ++b )
                    {
                        const auto length
                            = Vector< 3 > { points[a], points[b] }.length();
                        shortest = std::min( shortest, length );
                        longest = std::max( longest, length );
                        edge_sum += length;
                    }
                }
                if ( shortest <= coincident )
                {
                    throw InputError { concatenate( where(),
                        ": two of its points coincide; the model is "
                        "damaged, mesh it again" ) };
                }
                const auto six_volume
                    = Vector< 3 > { points[0], points[1] }.dot(
                        Vector< 3 > { points[0], points[2] }.cross(
                            Vector< 3 > { points[0], points[3] } ) );
                if ( six_volume <= FLAT * longest * longest * longest )
                {
                    throw InputError { concatenate( where(),
                        six_volume < 0 ? ": inverted (negative volume)"
                                       : ": flat (no volume)",
                        "; the model is damaged, mesh it again" ) };
                }
                measures.volume += six_volume / 6;
                if ( longest > measures.max_edge )
                {
                    measures.max_edge = longest;
                    measures.max_edge_place = where();
                }
            }
            measures.tetrahedra += mesh.nb_polyhedra();
            check_distinct_points( model, block );
        }
        measures.mean_edge
            = measures.tetrahedra > 0 ? edge_sum / ( 6. * measures.tetrahedra )
                                      : 0;
        return measures;
    }

    double available_memory_bytes()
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
        const auto shortest = *std::min_element( lengths.begin(), lengths.end() );
        const auto cell_volume = lengths[0] * lengths[1] * lengths[2];
        const auto uniform = lengths[0] == lengths[1] && lengths[1] == lengths[2];
        const auto option = uniform ? "--size" : "the shortest of --sizes";

        const auto mean_ratio = measures.mean_edge / shortest;
        if ( mean_ratio > MAX_MEAN_EDGE_IN_LENGTHS )
        {
            throw InputError { concatenate( option, " ",
                format_number( shortest ), " is ",
                format_number( mean_ratio ),
                " times shorter than the tetrahedra's mean edge ",
                format_number( measures.mean_edge ),
                ", finer than they can resolve: give at least ",
                format_number( measures.mean_edge / MAX_MEAN_EDGE_IN_LENGTHS ),
                ", or mesh the model with smaller tetrahedra" ) };
        }
        if ( measures.max_edge / shortest > MAX_EDGE_IN_LENGTHS )
        {
            throw InputError { concatenate( measures.max_edge_place,
                " has an edge of ", format_number( measures.max_edge ), ", ",
                format_number( measures.max_edge / shortest ), " times ",
                option, " ", format_number( shortest ),
                ", longer than the parameterization can follow: give at least ",
                format_number( measures.max_edge / MAX_EDGE_IN_LENGTHS ),
                ", or mesh the model with tetrahedra of even size" ) };
        }

        const auto available = available_memory_bytes();
        const auto hexahedra = measures.volume / cell_volume;
        const auto tetrahedra_bytes = BASE_BYTES
            + BYTES_PER_TETRAHEDRON * static_cast< double >( measures.tetrahedra );
        const auto needed = tetrahedra_bytes + BYTES_PER_HEXAHEDRON * hexahedra;
        if ( needed <= available )
        {
            return;
        }
        if ( tetrahedra_bytes >= available )
        {
            throw InputError { concatenate( "the model's ",
                measures.tetrahedra, " tetrahedra need about ",
                bytes_text( tetrahedra_bytes ), " of memory, more than the ",
                bytes_text( available ),
                " available: mesh the model with fewer tetrahedra" ) };
        }
        // The largest number of hexahedra that fits, as a cell size.
        const auto fitting = ( available - tetrahedra_bytes ) / BYTES_PER_HEXAHEDRON;
        throw InputError { concatenate( option, " ", format_number( shortest ),
            " asks for about ", format_number( hexahedra ),
            " hexahedra (volume ", format_number( measures.volume ),
            " over ", format_number( cell_volume ), " per cell), needing about ",
            bytes_text( needed ), " of memory where ", bytes_text( available ),
            " are available: give ",
            uniform ? "a size of at least " : "lengths whose product is at least ",
            format_number( uniform ? std::cbrt( measures.volume / fitting )
                                   : measures.volume / fitting ) ) };
    }
} // namespace quarn::apps
