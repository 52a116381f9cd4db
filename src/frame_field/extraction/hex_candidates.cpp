/*
 * Turns the parametric images of the solid's tetrahedra into candidate hexahedra. The tetrahedra
 * are cut into fixed runs of seeds that are searched in parallel. Each seed accepted by
 * RegularTetrahedra proposes cell centres, and a CellCornerLocator looks for the eight world
 * corners of each one. The runs are then appended in seed order to a fresh mesh, where each
 * hexahedron gets eight vertices of its own and is entered in both block maps under its seed's
 * block. A single-cell lookup and a counting entry point reuse the same locator.
 */
#include "hex_candidates.hpp"

#include <algorithm>
#include <vector>

#include <corvane/basic/parallel_for.hpp>
#include <corvane/mesh/hybrid_solid_builder.hpp>

#include "cell_corner_locator.hpp"
#include "cell_geometry.hpp"

namespace quarn::detail
{
    namespace
    {
        // Seeds are searched in fixed runs, each on its own, and the runs'
        // cells joined in seed order: the output does not depend on how
        // many threads searched.
        constexpr index_t SEEDS_PER_RUN { 256 };

        // This is a located cell together with the seed tetrahedron it was found from; the
        // hexahedron built from it joins that seed's block.
        struct LocatedCell
        {
            index_t seed;
            CellCorners corners;
        };

        std::vector< LocatedCell > locate_cells_from_seeds(
            const FrameField& frame_field,
            const ReadOnlyAttribute< TetrahedronCorners >& corners,
            const RegularTetrahedra& regular, index_t begin, index_t end )
        {
            CellCornerLocator locator { frame_field, corners, regular };
            std::vector< LocatedCell > cells;
            for ( index_t seed = begin; seed < end; seed++ )
            {
                // Seeds rejected by `regular` propose no cells at all.
                if ( !regular( seed ) )
                {
                    continue;
                }
                const auto& block = frame_field.block_element( seed ).block_id;
                for ( const auto& center :
                    candidate_cell_centers( corners.value( seed ) ) )
                {
                    // When a corner cannot be found, locate returns nothing and the centre is
                    // dropped.
                    if ( auto located = locator.locate( seed, block, center ) )
                    {
                        cells.push_back( { seed, *located } );
                    }
                }
            }
            return cells;
        }

        // Each run is freed once its hexahedra are in the mesh.
        void append_hexahedra( const FrameField& frame_field,
            std::vector< std::vector< LocatedCell > >& runs, Hexes& hexes )
        {
            index_t nb_hexahedra { 0 };
            for ( const auto& cells : runs )
            {
                // The cells are counted first so that the builder can reserve every polyhedron and
                // create every vertex in one call.
                nb_hexahedra += static_cast< index_t >( cells.size() );
            }
            auto builder = HybridSolidBuilder< 3 >::create( *hexes.mesh );
            builder->reserve_polyhedra( nb_hexahedra );
            // The vertices form one contiguous range, and hexahedron h owns first_vertex + 8h to
            // 8h + 7. For example, with first_vertex 0, hexahedron 2 uses vertices 16 to 23. No
            // vertex is shared; fusing them is left to filter_hexes.
            const auto first_vertex
                = builder->create_vertices( 8 * nb_hexahedra );
            hexes.hex_blocks.reserve( nb_hexahedra );
            index_t hexahedron { 0 };
            for ( auto& cells : runs )
            {
                for ( const auto& cell : cells )
                {
                    std::array< index_t, 8 > vertices;
                    for ( local_index_t corner = 0; corner < 8; corner++ )
                    {
                        vertices[corner]
                            = first_vertex + 8 * hexahedron + corner;
                        builder->set_point(
                            vertices[corner], cell.corners[corner] );
                    }
                    builder->create_hexahedron( vertices );
                    const auto& block
                        = frame_field.block_element( cell.seed ).block_id;
                    // The running counter is used as the new hexahedron's index. This matches
                    // because extract_hex_candidates hands in an empty mesh.
                    hexes.hex_blocks[hexahedron].push_back( block );
                    hexes.block_hexes[block].push_back( hexahedron );
                    hexahedron++;
                }
                // Swapping with an empty vector frees the run's capacity, which clear() would
                // keep.
                std::vector< LocatedCell >().swap( cells );
            }
        }
    } // namespace

    Hexes extract_hex_candidates( const FrameField& frame_field,
        const ReadOnlyAttribute< TetrahedronCorners >& corners,
        const ReadOnlyAttribute< bool >& singularities )
    {
        const auto nb_tetrahedra = frame_field.solid().nb_polyhedra();
        RegularTetrahedra regular { frame_field.solid(), singularities };
        // The table is filled once before the parallel loop, which only reads it through a const
        // reference.
        regular.tabulate();
        // This is a ceiling division. For example, 1000 tetrahedra give (1000 + 255) / 256 = 4
        // runs, and the last run covers seeds 768 to 999.
        const auto nb_runs
            = ( nb_tetrahedra + SEEDS_PER_RUN - 1 ) / SEEDS_PER_RUN;
        // Each run writes only its own slot, so the workers need no lock.
        std::vector< std::vector< LocatedCell > > runs( nb_runs );
        parallel_for( nb_runs,
            [&]( index_t run )
            {
                const auto begin = run * SEEDS_PER_RUN;
                runs[run] = locate_cells_from_seeds( frame_field, corners,
                    regular, begin,
                    std::min( begin + SEEDS_PER_RUN, nb_tetrahedra ) );
            } );
        Hexes hexes;
        append_hexahedra( frame_field, runs, hexes );
        return hexes;
    }

    std::optional< std::array< Point< 3 >, 8 > > locate_cell_corners(
        const FrameField& frame_field,
        const ReadOnlyAttribute< TetrahedronCorners >& corners,
        const ReadOnlyAttribute< bool >& singularities, index_t tetrahedron,
        const uuid& block, const Point< 3 >& cell_center )
    {
        // The table is built per call and never tabulated, since it serves a single lookup.
        const RegularTetrahedra regular { frame_field.solid(), singularities };
        CellCornerLocator locator { frame_field, corners, regular };
        return locator.locate( tetrahedron, block, cell_center );
    }
} // namespace quarn::detail

namespace quarn::internal
{
    index_t count_hex_candidates( const FrameField& frame_field,
        const ReadOnlyAttribute< TetrahedronCorners >& corners,
        const ReadOnlyAttribute< bool >& singularities )
    {
        // The whole candidate mesh is built only to be counted.
        return detail::extract_hex_candidates(
            frame_field, corners, singularities )
            .mesh->nb_polyhedra();
    }
} // namespace quarn::internal
