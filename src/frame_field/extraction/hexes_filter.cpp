/*
 * Cleans the hexahedral working mesh. Both entry points first clear the input's adjacencies and
 * build a MergedHexes: a copy with vertices fused within the tolerance frame, the merger that
 * traces each fused polyhedron back to its input, and one deletion flag per polyhedron.
 * filter_hexes marks duplicates, then distorted hexahedra, then cutting border facets.
 * filter_well_intersections marks only the non-well side of each pair in which a well facet cuts a
 * non-well facet. replace_by_kept then deletes the marked hexahedra, carries the block maps over
 * and makes the fused mesh the working mesh. Marks only accumulate, so each later test sees the
 * earlier removals.
 */
#include "hexes_filter.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include <absl/container/inlined_vector.h>
#include <absl/functional/function_ref.h>

#include <corvane/basic/assert.hpp>
#include <corvane/basic/logger.hpp>
#include <corvane/geometry/aabb_tree.hpp>
#include <corvane/geometry/bounding_box.hpp>
#include <corvane/geometry/intersection_detection.hpp>
#include <corvane/geometry/nn_search.hpp>
#include <corvane/geometry/vector.hpp>
#include <corvane/mesh/hybrid_solid_builder.hpp>
#include <corvane/mesh/solid_mesh_merger.hpp>

namespace quarn::detail
{
    namespace
    {
        // Every polyhedron is treated as a hexahedron: the loops use this count instead of asking
        // the mesh.
        constexpr local_index_t NB_HEXAHEDRON_FACETS { 6 };
        constexpr local_index_t NB_FACET_CORNERS { 4 };
        // A facet angle whose cosine is larger in magnitude (below about 53°
        // or above about 127°) makes a hexahedron too distorted to keep.
        constexpr double MAX_FACET_ANGLE_COSINE { 0.6 };
        // Vector::normalize refuses lengths up to this one.
        constexpr double MIN_EDGE_LENGTH { 1e-30 };

        // One deletion flag per polyhedron, packed in 64-bit words so that
        // the intersection traversal can set them from several threads with
        // an atomic OR.
        class DeletionMarks
        {
        public:
            // The word count is rounded up; for example, 130 polyhedra need (130 + 63) / 64 = 3
            // words.
            explicit DeletionMarks( index_t nb_polyhedra )
                : nb_polyhedra_ { nb_polyhedra }
                , words_(
                      ( static_cast< std::size_t >( nb_polyhedra ) + 63 ) / 64 )
            {
            }

            void mark( index_t polyhedron )
            {
                // Polyhedron p sets bit p % 64 of word p / 64, so polyhedron 130 sets bit 2 of
                // word 2.
                words_[polyhedron / 64].fetch_or(
                    bit( polyhedron ), std::memory_order_relaxed );
            }

            [[nodiscard]] bool is_marked( index_t polyhedron ) const
            {
                return ( words_[polyhedron / 64].load(
                             std::memory_order_relaxed )
                           & bit( polyhedron ) )
                    != 0;
            }

            // This unpacks the marks into the per-polyhedron flag vector that delete_polyhedra
            // takes.
            [[nodiscard]] std::vector< bool > flags() const
            {
                std::vector< bool > result( nb_polyhedra_ );
                for ( index_t polyhedron = 0; polyhedron < nb_polyhedra_;
                      polyhedron++ )
                {
                    result[polyhedron] = is_marked( polyhedron );
                }
                return result;
            }

        private:
            [[nodiscard]] static std::uint64_t bit( index_t polyhedron )
            {
                return std::uint64_t { 1 } << ( polyhedron % 64 );
            }

            index_t nb_polyhedra_;
            std::vector< std::atomic< std::uint64_t > > words_;
        };

        // The hexahedra with their vertices fused, before anything is
        // removed: the merger keeps the way back to the input hexahedra.
        struct MergedHexes
        {
            // Members are built in declaration order, and each depends on the one before it: the
            // merger must exist before it can merge, the mesh before the builder wraps it, and the
            // mesh again before its polyhedra are counted for the marks. Reordering the members
            // would break this.
            MergedHexes(
                const HybridSolid< 3 >& input, const Frame< 3 >& frame )
                : merger { { std::cref< SolidMesh< 3 > >( input ) } }
                , mesh { merger.merge( frame ) }
                , builder { HybridSolidBuilder< 3 >::create( *mesh ) }
                , marks { mesh->nb_polyhedra() }
            {
            }

            SolidMeshMerger< 3 > merger;
            std::unique_ptr< HybridSolid< 3 > > mesh;
            std::unique_ptr< HybridSolidBuilder< 3 > > builder;
            DeletionMarks marks;
        };

        // Facets to test against each other, with their boxes.
        struct FacetBoxes
        {
            void add( const SolidMesh< 3 >& mesh, const PolyhedronFacet& facet )
            {
                BoundingBox< 3 > box;
                for ( const auto vertex :
                    mesh.polyhedron_facet_vertices( facet ) )
                {
                    box.add_point( mesh.point( vertex ) );
                }
                facets.push_back( facet );
                boxes.push_back( box );
            }

            std::vector< PolyhedronFacet > facets;
            std::vector< BoundingBox< 3 > > boxes;
        };

        // Every facet adjacency of the input is cleared; adjacencies are computed again on the
        // fused mesh later.
        void detach_adjacencies( HybridSolid< 3 >& mesh )
        {
            auto builder = HybridSolidBuilder< 3 >::create( mesh );
            for ( index_t polyhedron = 0; polyhedron < mesh.nb_polyhedra();
                  polyhedron++ )
            {
                for ( local_index_t facet = 0;
                      facet < mesh.nb_polyhedron_facets( polyhedron ); facet++ )
                {
                    if ( mesh.polyhedron_adjacent( { polyhedron, facet } ) )
                    {
                        builder->unset_polyhedron_adjacent(
                            { polyhedron, facet } );
                    }
                }
            }
        }

        absl::InlinedVector< Point< 3 >, NB_FACET_CORNERS > facet_points(
            const SolidMesh< 3 >& mesh, const PolyhedronFacet& facet )
        {
            absl::InlinedVector< Point< 3 >, NB_FACET_CORNERS > points;
            for ( const auto vertex : mesh.polyhedron_facet_vertices( facet ) )
            {
                points.push_back( mesh.point( vertex ) );
            }
            return points;
        }

        index_t mark_duplicates(
            MergedHexes& merged, const Frame< 3 >& tolerance_frame )
        {
            const auto& mesh = *merged.mesh;
            // An empty mesh returns early, before a nearest-neighbour search is built over no
            // points.
            if ( mesh.nb_polyhedra() == 0 )
            {
                return 0;
            }
            std::vector< Point< 3 > > barycenters;
            barycenters.reserve( mesh.nb_polyhedra() );
            for ( index_t polyhedron = 0; polyhedron < mesh.nb_polyhedra();
                  polyhedron++ )
            {
                barycenters.push_back(
                    mesh.polyhedron_barycenter( polyhedron ) );
            }
            const auto colocated
                = NNSearch< 3 > { std::move( barycenters ) }
                      .colocated_index_mapping( tolerance_frame );
            // A hexahedron that starts a group of colocated ones maps to its
            // index minus the duplicates before it; the others map lower.
            index_t nb_duplicates { 0 };
            for ( index_t polyhedron = 0; polyhedron < mesh.nb_polyhedra();
                  polyhedron++ )
            {
                // Suppose hexahedron 1 duplicates 0 and hexahedron 2 is alone, giving the mapping
                // 0→0, 1→0, 2→1. Hexahedron 1 has 0 ≠ 1 − 0, so it is marked and the count becomes
                // 1. Hexahedron 2 has 1 = 2 − 1, so it is kept. The first member of each group
                // survives.
                if ( colocated.colocated_mapping[polyhedron]
                    != polyhedron - nb_duplicates )
                {
                    merged.marks.mark( polyhedron );
                    nb_duplicates++;
                }
            }
            return nb_duplicates;
        }

        std::optional< Vector< 3 > > unit_edge(
            const Point< 3 >& from, const Point< 3 >& to )
        {
            const Vector< 3 > edge { from, to };
            const auto length = edge.length();
            // An edge this short gives nothing instead of being divided by a near-zero length.
            if ( length <= MIN_EDGE_LENGTH )
            {
                return std::nullopt;
            }
            return edge / length;
        }

        // A facet edge collapsed by the merge leaves no angle to measure; such
        // a hexahedron is as unusable as a flattened one.
        bool is_bad_hexahedron( const SolidMesh< 3 >& mesh, index_t polyhedron )
        {
            for ( local_index_t facet = 0; facet < NB_HEXAHEDRON_FACETS;
                  facet++ )
            {
                // The indexing below reads four corners per facet.
                const auto points = facet_points( mesh, { polyhedron, facet } );
                for ( local_index_t corner = 0; corner < NB_FACET_CORNERS;
                      corner++ )
                {
                    const auto& point = points[corner];
                    const auto next = unit_edge(
                        point, points[( corner + 1 ) % NB_FACET_CORNERS] );
                    const auto previous = unit_edge( point,
                        points[( corner + NB_FACET_CORNERS - 1 )
                            % NB_FACET_CORNERS] );
                    // A right angle has cosine 0 and passes. A 45° corner has |cos| ≈ 0.707 > 0.6,
                    // so its hexahedron is bad.
                    if ( !next || !previous
                        || std::fabs( next->dot( *previous ) )
                            > MAX_FACET_ANGLE_COSINE )
                    {
                        return true;
                    }
                }
            }
            return false;
        }

        index_t mark_bad_hexahedra( MergedHexes& merged )
        {
            index_t nb_bad { 0 };
            for ( index_t polyhedron = 0;
                  polyhedron < merged.mesh->nb_polyhedra(); polyhedron++ )
            {
                // Hexahedra already marked as duplicates are skipped, so they are neither tested
                // nor counted twice.
                if ( !merged.marks.is_marked( polyhedron )
                    && is_bad_hexahedron( *merged.mesh, polyhedron ) )
                {
                    merged.marks.mark( polyhedron );
                    nb_bad++;
                }
            }
            return nb_bad;
        }

        // Tests the facet pairs whose boxes meet and marks, for each pair that
        // cuts, the hexahedron `victim` names (a pair it names none for is
        // not tested). The traversal reports each pair once with the lower
        // facet index first, so the marks and the count do not depend on how
        // the tasks are scheduled. Returns the number of cutting pairs.
        index_t mark_intersections( MergedHexes& merged,
            const FacetBoxes& candidates,
            absl::FunctionRef< std::optional< index_t >(
                index_t first_owner, index_t second_owner ) >
                victim )
        {
            const auto& mesh = *merged.mesh;
            std::atomic< index_t > nb_intersections { 0 };
            // The tree indexes the boxes in candidates order, so the callback's indices address
            // candidates.facets directly.
            const AABBTree< 3 > tree { candidates.boxes };
            tree.compute_self_element_bbox_intersections(
                [&]( index_t first, index_t second )
                {
                    const auto& first_facet = candidates.facets[first];
                    const auto& second_facet = candidates.facets[second];
                    // The victim is chosen before the exact polygon test, so pairs it rejects
                    // never pay for that test.
                    const auto removed = victim(
                        first_facet.polyhedron_id, second_facet.polyhedron_id );
                    if ( !removed
                        || !polygons_intersection_detection(
                            facet_points( mesh, first_facet ),
                            facet_points( mesh, second_facet ) ) )
                    {
                        return;
                    }
                    merged.marks.mark( *removed );
                    // This counts pairs, not hexahedra: a hexahedron cut by two facets adds 2 here
                    // but is removed once.
                    nb_intersections.fetch_add( 1, std::memory_order_relaxed );
                } );
            return nb_intersections.load();
        }

        // Border facets of the kept hexahedra: without a neighbour, or with
        // one that is going away and so no longer covers them.
        FacetBoxes border_facets( const MergedHexes& merged )
        {
            const auto& mesh = *merged.mesh;
            FacetBoxes border;
            for ( index_t polyhedron = 0; polyhedron < mesh.nb_polyhedra();
                  polyhedron++ )
            {
                if ( merged.marks.is_marked( polyhedron ) )
                {
                    continue;
                }
                for ( local_index_t facet = 0; facet < NB_HEXAHEDRON_FACETS;
                      facet++ )
                {
                    const auto adjacent
                        = mesh.polyhedron_adjacent( { polyhedron, facet } );
                    // A neighbour that is already marked does not cover the facet, so the facet
                    // counts as border.
                    if ( !adjacent || merged.marks.is_marked( *adjacent ) )
                    {
                        border.add( mesh, { polyhedron, facet } );
                    }
                }
            }
            return border;
        }

        FacetBoxes all_facets( const SolidMesh< 3 >& mesh )
        {
            FacetBoxes facets;
            facets.facets.reserve( NB_HEXAHEDRON_FACETS
                * static_cast< std::size_t >( mesh.nb_polyhedra() ) );
            // The boxes get the same capacity as the facets, since add pushes to both.
            facets.boxes.reserve( facets.facets.capacity() );
            for ( index_t polyhedron = 0; polyhedron < mesh.nb_polyhedra();
                  polyhedron++ )
            {
                for ( local_index_t facet = 0; facet < NB_HEXAHEDRON_FACETS;
                      facet++ )
                {
                    facets.add( mesh, { polyhedron, facet } );
                }
            }
            return facets;
        }

        void log_removed( index_t count, std::string_view reason )
        {
            Logger::trace( "[HexesFilter] Removed ", count, " ", reason );
        }

        // Removes the marked hexahedra and their unused vertices, carries the
        // block maps over to the new numbering through the merge origins, and
        // makes the result the working mesh.
        void replace_by_kept( Hexes& hexes, MergedHexes& merged )
        {
            auto& mesh = *merged.mesh;
            auto& builder = *merged.builder;
            const auto nb_merged = mesh.nb_polyhedra();
            // new_index maps each fused polyhedron to its index after deletion, or to NO_ID if it
            // was deleted.
            const auto new_index
                = builder.delete_polyhedra( merged.marks.flags() );
            // The link from each vertex of a kept hexahedron is set again before isolated vertices
            // are deleted.
            for ( index_t polyhedron = 0; polyhedron < mesh.nb_polyhedra();
                  polyhedron++ )
            {
                for ( local_index_t vertex = 0;
                      vertex < mesh.nb_polyhedron_vertices( polyhedron );
                      vertex++ )
                {
                    builder.associate_polyhedron_vertex_to_vertex(
                        { polyhedron, vertex },
                        mesh.polyhedron_vertex( { polyhedron, vertex } ) );
                }
            }
            builder.delete_isolated_vertices();

            decltype( hexes.hex_blocks ) hex_blocks;
            decltype( hexes.block_hexes ) block_hexes;
            for ( index_t polyhedron = 0; polyhedron < nb_merged; polyhedron++ )
            {
                const auto kept = new_index[polyhedron];
                if ( kept == NO_ID )
                {
                    continue;
                }
                // There is one input mesh, so element_id of the first origin is an index of the
                // old hexes.mesh, which is the key of hexes.hex_blocks.
                const auto origin
                    = merged.merger.polyhedron_origins( polyhedron )
                          .front()
                          .element_id;
                const auto blocks = hexes.hex_blocks.find( origin );
                if ( blocks == hexes.hex_blocks.end() )
                {
                    // An origin with no block entry leaves its kept hexahedron without blocks.
                    continue;
                }
                for ( const auto& block : blocks->second )
                {
                    auto& kept_blocks = hex_blocks[kept];
                    // This keeps a block from being listed twice for one kept hexahedron, so the
                    // two maps stay inverse to each other.
                    if ( std::find(
                             kept_blocks.begin(), kept_blocks.end(), block )
                        == kept_blocks.end() )
                    {
                        kept_blocks.push_back( block );
                        block_hexes[block].push_back( kept );
                    }
                }
            }

            // The builder still refers to the same mesh object, which hexes now owns, so the next
            // line acts on the working mesh.
            hexes.mesh = std::move( merged.mesh );
            builder.compute_polyhedron_adjacencies();
            hexes.hex_blocks = std::move( hex_blocks );
            hexes.block_hexes = std::move( block_hexes );
        }
    } // namespace

    HexesFilterCounts filter_hexes(
        Hexes& hexes, const Frame< 3 >& tolerance_frame )
    {
        HexesFilterCounts counts;
        detach_adjacencies( *hexes.mesh );
        MergedHexes merged { *hexes.mesh, tolerance_frame };
        // Every vertex's link to a polyhedron is dropped; replace_by_kept sets them again from the
        // kept hexahedra only.
        for ( index_t vertex = 0; vertex < merged.mesh->nb_vertices();
              vertex++ )
        {
            merged.builder->disassociate_polyhedron_vertex_to_vertex( vertex );
        }

        counts.duplicates = mark_duplicates( merged, tolerance_frame );
        log_removed( counts.duplicates, "duplicates" );
        counts.bad_hexes = mark_bad_hexahedra( merged );
        log_removed( counts.bad_hexes, "bad hexes" );

        // Adjacencies on the fused mesh are needed here because border_facets reads them to find
        // the uncovered facets.
        merged.builder->compute_polyhedron_adjacencies();
        counts.intersections
            = mark_intersections( merged, border_facets( merged ),
                []( index_t, index_t second_owner ) -> std::optional< index_t >
                { return second_owner; } );
        log_removed( counts.intersections, "intersections" );

        replace_by_kept( hexes, merged );
        return counts;
    }

    index_t filter_well_intersections( Hexes& hexes,
        const Frame< 3 >& tolerance_frame,
        absl::Span< const index_t > well_hexes )
    {
        detach_adjacencies( *hexes.mesh );
        // The fused copy is built before the empty check; when there are no wells, only the
        // cleared adjacencies remain as an effect.
        MergedHexes merged { *hexes.mesh, tolerance_frame };
        // Nothing has priority: the fused copy is dropped unused.
        if ( well_hexes.empty() )
        {
            return 0;
        }
        std::vector< bool > is_well( merged.mesh->nb_polyhedra(), false );
        for ( const auto well : well_hexes )
        {
            CORVANE_ASSERT( well < is_well.size() );
            is_well[well] = true;
        }

        merged.builder->compute_polyhedron_adjacencies();
        const auto nb_intersections
            = mark_intersections( merged, all_facets( *merged.mesh ),
                [&is_well]( index_t first_owner,
                    index_t second_owner ) -> std::optional< index_t >
                {
                    // A pair with two wells or two non-wells is not tested, so only
                    // well-versus-other cuts remove anything.
                    if ( is_well[first_owner] == is_well[second_owner] )
                    {
                        return std::nullopt;
                    }
                    // If a well facet cuts a facet of hexahedron 7, then 7 is marked whichever
                    // side the traversal listed first.
                    return is_well[first_owner] ? second_owner : first_owner;
                } );
        log_removed( nb_intersections, "intersections" );

        replace_by_kept( hexes, merged );
        return nb_intersections;
    }
} // namespace quarn::detail
