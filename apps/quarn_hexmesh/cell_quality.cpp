/*
 * Gathers, for each polyhedron type, the count, volume, minimum and mean scaled Jacobian, a
 * histogram and the three worst cells over all blocks of a model, and prints them as report lines.
 * measure_cell_quality walks CELL_KINDS in its fixed order and visits every polyhedron of every
 * block for each kind. Cells of the matching type add to count and volume, and when the kind has a
 * quality function they go through add_cell. add_cell updates the minimum, the running sum, the
 * histogram bin and a short sorted list of the worst cells. Types with no cells are dropped before
 * printing.
 */
#include "cell_quality.hpp"

#include <algorithm>
#include <limits>
#include <tuple>

#include <corvane/mesh/hexahedron_quality.hpp>
#include <corvane/mesh/prism_quality.hpp>
#include <corvane/mesh/pyramid_quality.hpp>
#include <corvane/mesh/tetrahedron_quality.hpp>

#include "model_checks.hpp"

namespace quarn::apps
{
    namespace
    {
        // Ties a polyhedron type to its report name and its quality function.
        struct CellKind
        {
            PolyhedronType type;
            const char* name;
            // Null for a type without a quality measure yet.
            double ( *scaled_jacobian )( const SolidMesh< 3 >&, index_t );
        };

        // One line per polyhedron type the models may hold.
        const std::array< CellKind, 4 > CELL_KINDS { {
            { PolyhedronType::hexahedron, "hexahedra",
                &hexahedron_scaled_jacobian },
            { PolyhedronType::prism, "prisms", &prism_scaled_jacobian },
            { PolyhedronType::pyramid, "pyramids", &pyramid_scaled_jacobian },
            { PolyhedronType::tetrahedron, "tetrahedra",
                &tetrahedron_scaled_jacobian },
        } };

        // Where a cell lies, for the list of the worst.
        struct CellPlace
        {
            // These are references only: a CellPlace lives for one add_cell call, while the mesh
            // and the block's label outlive it.
            const SolidMesh< 3 >& mesh;
            const std::string& block;
            index_t index;
        };

        void add_cell( CellTypeQuality& quality, double& jacobian_sum,
            double jacobian, const CellPlace& place )
        {
            quality.min_scaled_jacobian
                = std::min( quality.min_scaled_jacobian, jacobian );
            jacobian_sum += jacobian;
            // The bin is the first top the value does not exceed, and a value above every top
            // lands in the last bin. Example: 0.5 gives index 3 (0.4-0.6), -0.3 gives index 0, and
            // 0.9 gives index 5.
            const auto bin = std::find_if( CellTypeQuality::BIN_TOPS.begin(),
                CellTypeQuality::BIN_TOPS.end(),
                [jacobian]( double top ) { return jacobian <= top; } );
            ++quality.histogram[static_cast< std::size_t >(
                bin - CellTypeQuality::BIN_TOPS.begin() )];
            // Past equal cells: among them the first met stays ahead.
            auto& worst = quality.worst;
            // worst stays sorted by rising scaled Jacobian, so upper_bound finds the insertion
            // point directly.
            const auto position
                = std::upper_bound( worst.begin(), worst.end(), jacobian,
                    []( double value, const CellTypeQuality::Cell& cell )
                    { return value < cell.scaled_jacobian; } );
            // A position at or past NB_WORST means NB_WORST cells already rank at least as badly.
            // The cell is dropped before its barycentre is computed.
            if ( position - worst.begin()
                >= static_cast< std::ptrdiff_t >( CellTypeQuality::NB_WORST ) )
            {
                return;
            }
            worst.insert( position,
                { jacobian, place.block, place.index,
                    place.mesh.polyhedron_barycenter( place.index ) } );
            // Example with worst holding 0.1, 0.2 and 0.3: a new 0.25 goes in at position 2, and
            // the 0.3 is pushed off the end, keeping three.
            if ( worst.size() > CellTypeQuality::NB_WORST )
            {
                worst.pop_back();
            }
        }
    } // namespace

    std::vector< CellTypeQuality > measure_cell_quality( const BRep& model )
    {
        std::vector< CellTypeQuality > qualities;
        for ( const auto& kind : CELL_KINDS )
        {
            CellTypeQuality quality;
            quality.name = kind.name;
            // When the kind has no function, only count and volume are gathered.
            quality.measured = kind.scaled_jacobian != nullptr;
            // Starting at the largest double lets the first measured cell set the minimum.
            quality.min_scaled_jacobian = std::numeric_limits< double >::max();
            double jacobian_sum { 0 };
            for ( const auto& block : model.blocks() )
            {
                const auto& mesh = block.mesh();
                // The label is built once per block and shared by reference with every CellPlace
                // made for that block's cells.
                const auto label = volume_label( model, block );
                for ( index_t p = 0; p < mesh.nb_polyhedra(); ++p )
                {
                    if ( mesh.polyhedron_type( p ) != kind.type )
                    {
                        continue;
                    }
                    ++quality.count;
                    quality.volume += mesh.polyhedron_volume( p );
                    if ( quality.measured )
                    {
                        add_cell( quality, jacobian_sum,
                            kind.scaled_jacobian( mesh, p ),
                            { mesh, label, p } );
                    }
                }
            }
            // A type absent from every block gives no entry, so the result holds only the types
            // found in the model.
            if ( quality.count == 0 )
            {
                continue;
            }
            if ( quality.measured )
            {
                // count is at least 1 here, so the division is defined.
                quality.mean_scaled_jacobian = jacobian_sum / quality.count;
            }
            else
            {
                // Without this, an unmeasured type would keep the largest-double start as its
                // minimum.
                quality.min_scaled_jacobian = 0;
            }
            qualities.push_back( std::move( quality ) );
        }
        return qualities;
    }

    void print_cell_quality( std::FILE* stream,
        const std::vector< CellTypeQuality >& cells, double model_volume )
    {
        for ( const auto& cell : cells )
        {
            // The name and its colon are padded to 18 columns. With a model volume of 0 or less,
            // the share prints as 0 instead of dividing by it.
            std::fprintf( stream, "%-18s %u, %.1f %% of the volume",
                ( cell.name + ":" ).c_str(), cell.count,
                model_volume > 0 ? 100. * cell.volume / model_volume : 0. );
            if ( !cell.measured )
            {
                std::fprintf( stream, "\n" );
                continue;
            }
            std::fprintf( stream,
                ", scaled Jacobian %.3f min, %.3f mean\n  histogram:       ",
                cell.min_scaled_jacobian, cell.mean_scaled_jacobian );
            const auto& tops = CellTypeQuality::BIN_TOPS;
            // histogram has one bin more than BIN_TOPS. Bin 0 prints "<=0", bins 1 to 4 print
            // ranges such as "0.2-0.4", and the last prints ">0.8".
            for ( std::size_t bin = 0; bin < cell.histogram.size(); ++bin )
            {
                if ( bin == 0 )
                {
                    std::fprintf(
                        stream, "<=%g: %u", tops[0], cell.histogram[0] );
                }
                else if ( bin < tops.size() )
                {
                    std::fprintf( stream, " | %g-%g: %u", tops[bin - 1],
                        tops[bin], cell.histogram[bin] );
                }
                else
                {
                    std::fprintf( stream, " | >%g: %u", tops[bin - 1],
                        cell.histogram[bin] );
                }
            }
            std::fprintf( stream, "\n" );
            // Up to NB_WORST lines, worst first, each giving the cell's barycentre, its block
            // label and its index within that block's mesh.
            for ( const auto& worst : cell.worst )
            {
                std::fprintf( stream,
                    "  worst:           %.3f at (%.4g, %.4g, %.4g), "
                    "%s, cell %u\n",
                    worst.scaled_jacobian, worst.position.value( 0 ),
                    worst.position.value( 1 ), worst.position.value( 2 ),
                    worst.block.c_str(), worst.index );
            }
        }
    }
} // namespace quarn::apps
