/*
 * Edits a SolidMesh through its private arrays. create_polyhedron appends the vertices, one empty
 * adjacency slot per facet and a layout entry, links vertices that had no polyhedron, and updates
 * the edge and facet stores when they are enabled. Adjacencies are filled afterwards, either
 * across the whole mesh by sorting facet keys or among chosen polyhedra through a hash map.
 * Deleting polyhedra or vertices rebuilds the flat arrays and renumbers adjacencies, vertex links
 * and the optional stores through the returned old-to-new mapping.
 */
#include <corvane/mesh/solid_mesh_builder.hpp>

#include <algorithm>
#include <tuple>
#include <vector>

#include <absl/container/flat_hash_map.h>

#include <corvane/basic/corvane_exception.hpp>
#include <corvane/basic/parallel_for.hpp>
#include <corvane/mesh/hybrid_solid.hpp>
#include <corvane/mesh/hybrid_solid_builder.hpp>
#include <corvane/mesh/tetrahedral_solid.hpp>
#include <corvane/mesh/tetrahedral_solid_builder.hpp>

#include "mesh_edges_impl.hpp"
#include "polyhedron_tables.hpp"

namespace quarn
{
    namespace
    {
        using FacetKey = std::array< index_t, 4 >;

        // The sorted vertices of a facet, padded with NO_ID.
        template < typename Vertices >
        FacetKey facet_key( const Vertices& vertices )
        {
            // Sorting makes the key independent of vertex order, so {7, 2, 5} and {5, 7, 2} give
            // the same key, and a facet seen from both of its polyhedra maps to one key.
            FacetKey key;
            key.fill( NO_ID );
            std::copy( vertices.begin(), vertices.end(), key.begin() );
            std::sort( key.begin(), key.end() );
            return key;
        }
    } // namespace

    template < index_t dimension >
    SolidMeshBuilder< dimension >::SolidMeshBuilder(
        SolidMesh< dimension >& mesh )
        : VertexSetBuilder { mesh }
        , MeshPointsBuilder< dimension > { *this, mesh }
        , mesh_( mesh )
    {
    }

    template < index_t dimension >
    std::unique_ptr< SolidMeshBuilder< dimension > >
    SolidMeshBuilder< dimension >::create( SolidMesh< dimension >& mesh )
    {
        // Dispatches on the dynamic type; a solid of any other type throws, naming its type_name.
        if ( auto* tetrahedral
            = dynamic_cast< TetrahedralSolid< dimension >* >( &mesh ) )
        {
            return TetrahedralSolidBuilder< dimension >::create( *tetrahedral );
        }
        if ( auto* hybrid = dynamic_cast< HybridSolid< dimension >* >( &mesh ) )
        {
            return HybridSolidBuilder< dimension >::create( *hybrid );
        }
        throw CorvaneException { "[SolidMeshBuilder::create] No builder for "
                                 "solids of type ",
            mesh.type_name(), "." };
    }

    template < index_t dimension >
    void SolidMeshBuilder< dimension >::reserve_polyhedra(
        index_t nb_polyhedra )
    {
        // Room for up to eight vertices and six adjacency slots per polyhedron; the count is cast
        // to size_t before multiplying so the product is not computed in index_t.
        mesh_.vertices_.reserve(
            8 * static_cast< std::size_t >( nb_polyhedra ) );
        mesh_.adjacents_.reserve(
            6 * static_cast< std::size_t >( nb_polyhedra ) );
        mesh_.reserve_layout( nb_polyhedra );
    }

    template < index_t dimension >
    index_t SolidMeshBuilder< dimension >::create_polyhedron(
        PolyhedronType type, absl::Span< const index_t > vertices )
    {
        const auto& table = detail::polyhedron_table( type );
        // Throws before anything in the mesh changes, so a rejected call leaves it intact.
        if ( vertices.size() != table.nb_vertices )
        {
            throw CorvaneException {
                "[SolidMeshBuilder::create_polyhedron] Expected ",
                table.nb_vertices, " vertices, got ", vertices.size(), "."
            };
        }
        // The layout entry is appended before anything looks up this polyhedron's offsets. Its id
        // is the count before the increment, so the fourth polyhedron gets id 3.
        mesh_.append_layout( type );
        const auto polyhedron = mesh_.nb_polyhedra_;
        mesh_.vertices_.insert(
            mesh_.vertices_.end(), vertices.begin(), vertices.end() );
        // Every facet starts without a neighbour; links come later from set_polyhedron_adjacent or
        // compute_polyhedron_adjacencies.
        mesh_.adjacents_.insert(
            mesh_.adjacents_.end(), table.nb_facets, NO_ID );
        ++mesh_.nb_polyhedra_;
        mesh_.polyhedron_attributes_->resize( mesh_.nb_polyhedra_ );
        for ( local_index_t v = 0; v < table.nb_vertices; ++v )
        {
            // Only unlinked vertices are linked, so a vertex keeps pointing at the first
            // polyhedron that used it.
            if ( mesh_.is_vertex_isolated( vertices[v] ) )
            {
                mesh_.polyhedron_around_vertex_->set_value(
                    vertices[v], { polyhedron, v } );
            }
        }
        // Enabled stores are updated per polyhedron so they match what enable_edges or
        // enable_facets would build from scratch.
        if ( mesh_.edges_ )
        {
            auto& store = mesh_.edges_->impl();
            for ( const auto& edge :
                mesh_.polyhedron_edges_vertices( polyhedron ) )
            {
                store.add_use( edge );
            }
            store.sync_attributes();
        }
        if ( mesh_.facets_ )
        {
            auto& store = mesh_.facets_->impl();
            for ( const auto& facet :
                mesh_.polyhedron_facets_vertices( polyhedron ) )
            {
                store.add_use( SolidFacets::Impl::tuple_of( facet ) );
            }
            store.sync_attributes();
        }
        return polyhedron;
    }

    template < index_t dimension >
    void SolidMeshBuilder< dimension >::set_polyhedron_adjacent(
        const PolyhedronFacet& facet, index_t adjacent )
    {
        // adjacents_ is flat like vertices_, and facet_offset is the polyhedron's first slot. Only
        // this side is written; the neighbour's matching facet keeps its value unless set as well.
        mesh_.adjacents_[mesh_.facet_offset( facet.polyhedron_id )
            + facet.facet_id]
            = adjacent;
    }

    template < index_t dimension >
    void SolidMeshBuilder< dimension >::unset_polyhedron_adjacent(
        const PolyhedronFacet& facet )
    {
        set_polyhedron_adjacent( facet, NO_ID );
    }

    template < index_t dimension >
    void SolidMeshBuilder< dimension >::compute_polyhedron_adjacencies()
    {
        // Every facet keyed by its sorted vertices: after a sort, the
        // facets with one vertex set are side by side.
        struct Entry
        {
            FacetKey key;
            index_t polyhedron;
            local_index_t facet;
        };
        const auto nb_polyhedra = mesh_.nb_polyhedra();
        // first[p] is where polyhedron p's facets start in entries: a tetrahedron then a pyramid
        // give first = {0, 4, 9}. Each parallel task writes only its own range, so the fill needs
        // no locking.
        std::vector< index_t > first( nb_polyhedra + 1, 0 );
        for ( index_t p = 0; p < nb_polyhedra; ++p )
        {
            first[p + 1] = first[p] + mesh_.nb_polyhedron_facets( p );
        }
        std::vector< Entry > entries( first.back() );
        parallel_for( nb_polyhedra,
            [&]( index_t polyhedron )
            {
                for ( local_index_t f = 0;
                      f < mesh_.nb_polyhedron_facets( polyhedron ); ++f )
                {
                    entries[first[polyhedron] + f] = { facet_key(
                        mesh_.polyhedron_facet_vertices( { polyhedron, f } ) ),
                        polyhedron, f };
                }
            } );
        // Ties are broken by polyhedron and facet, so the order is fixed and repeats from one
        // polyhedron sit next to each other.
        std::sort( entries.begin(), entries.end(),
            []( const Entry& a, const Entry& b )
            {
                return std::tie( a.key, a.polyhedron, a.facet )
                    < std::tie( b.key, b.polyhedron, b.facet );
            } );
        // A facet's neighbour is the only other polyhedron with that facet.
        for ( std::size_t begin = 0; begin < entries.size(); )
        {
            auto end = begin + 1;
            while ( end < entries.size() && entries[end].key == entries[begin].key )
            {
                ++end;
            }
            for ( auto e = begin; e < end; ++e )
            {
                index_t neighbour { NO_ID };
                index_t nb_others { 0 };
                // Counts the distinct other polyhedra in the run. Since repeats of one polyhedron
                // are consecutive after the sort, comparing with the last neighbour found is
                // enough.
                for ( auto other = begin; other < end; ++other )
                {
                    const auto candidate = entries[other].polyhedron;
                    if ( candidate != entries[e].polyhedron
                         && candidate != neighbour )
                    {
                        neighbour = candidate;
                        ++nb_others;
                    }
                }
                // Exactly one other polyhedron gives that neighbour. None (a border facet) or two
                // or more give NO_ID. Every facet is rewritten, so earlier links are replaced.
                set_polyhedron_adjacent(
                    { entries[e].polyhedron, entries[e].facet },
                    nb_others == 1 ? neighbour : NO_ID );
            }
            begin = end;
        }
    }

    template < index_t dimension >
    void SolidMeshBuilder< dimension >::compute_polyhedron_adjacencies(
        absl::Span< const index_t > polyhedra )
    {
        // Only facets of the listed polyhedra are keyed. A pair is linked when exactly two facets
        // from different polyhedra share a key. Other facets keep their current adjacency, and a
        // facet shared with an unlisted polyhedron is not linked.
        absl::flat_hash_map< FacetKey,
            absl::InlinedVector< PolyhedronFacet, 2 > >
            facets;
        for ( const auto polyhedron : polyhedra )
        {
            for ( local_index_t f = 0;
                  f < mesh_.nb_polyhedron_facets( polyhedron ); ++f )
            {
                facets[facet_key( mesh_.polyhedron_facet_vertices(
                           { polyhedron, f } ) )]
                    .push_back( { polyhedron, f } );
            }
        }
        for ( const auto& [key, sharing] : facets )
        {
            if ( sharing.size() == 2
                && sharing[0].polyhedron_id != sharing[1].polyhedron_id )
            {
                set_polyhedron_adjacent( sharing[0], sharing[1].polyhedron_id );
                set_polyhedron_adjacent( sharing[1], sharing[0].polyhedron_id );
            }
        }
    }

    template < index_t dimension >
    std::vector< index_t > SolidMeshBuilder< dimension >::delete_polyhedra(
        const std::vector< bool >& to_delete )
    {
        const auto nb_polyhedra = mesh_.nb_polyhedra();
        // mapping gives each old polyhedron its new id, or NO_ID when it is deleted. If nothing is
        // deleted, it is returned with the mesh unchanged.
        auto mapping = mapping_after_deletion( to_delete, nb_polyhedra );
        const auto is_deleted = [&mapping]( index_t polyhedron )
        { return mapping[polyhedron] == NO_ID; };
        if ( std::none_of( mapping.begin(), mapping.end(),
                 []( index_t id ) { return id == NO_ID; } ) )
        {
            return mapping;
        }
        for ( index_t p = 0; p < nb_polyhedra; ++p )
        {
            if ( !is_deleted( p ) )
            {
                continue;
            }
            // Uses are removed while the old arrays still describe the deleted polyhedra; after
            // the rewrite below their vertices can no longer be read.
            if ( mesh_.edges_ )
            {
                for ( const auto& edge : mesh_.polyhedron_edges_vertices( p ) )
                {
                    mesh_.edges_->impl().remove_use( edge );
                }
            }
            if ( mesh_.facets_ )
            {
                for ( const auto& facet :
                    mesh_.polyhedron_facets_vertices( p ) )
                {
                    mesh_.facets_->impl().remove_use(
                        SolidFacets::Impl::tuple_of( facet ) );
                }
            }
        }

        std::vector< index_t > vertices;
        std::vector< index_t > adjacents;
        vertices.reserve( mesh_.vertices_.size() );
        adjacents.reserve( mesh_.adjacents_.size() );
        // Survivors are copied in old order, so new ids rise with old ones. Each adjacency goes
        // through mapping, which turns a link to a deleted polyhedron into NO_ID.
        for ( index_t p = 0; p < nb_polyhedra; ++p )
        {
            if ( is_deleted( p ) )
            {
                continue;
            }
            const auto first_vertex = mesh_.vertex_offset( p );
            const auto first_facet = mesh_.facet_offset( p );
            vertices.insert( vertices.end(),
                mesh_.vertices_.begin() + first_vertex,
                mesh_.vertices_.begin() + first_vertex
                    + mesh_.nb_polyhedron_vertices( p ) );
            for ( local_index_t f = 0; f < mesh_.nb_polyhedron_facets( p );
                  ++f )
            {
                const auto adjacent = mesh_.adjacents_[first_facet + f];
                adjacents.push_back(
                    adjacent == NO_ID ? NO_ID : mapping[adjacent] );
            }
        }
        mesh_.vertices_ = std::move( vertices );
        mesh_.adjacents_ = std::move( adjacents );
        std::vector< bool > deleted( nb_polyhedra );
        for ( index_t p = 0; p < nb_polyhedra; ++p )
        {
            deleted[p] = is_deleted( p );
        }
        // The layout and the polyhedron attributes get the same flags, so offsets and attribute
        // rows line up with the compacted arrays.
        mesh_.compact_layout( deleted );
        mesh_.nb_polyhedra_ = static_cast< index_t >(
            std::count( deleted.begin(), deleted.end(), false ) );
        mesh_.polyhedron_attributes_->delete_elements( deleted );

        // Re-associate the vertices whose polyhedron went away.
        std::vector< bool > orphan( mesh_.nb_vertices(), false );
        bool any_orphan { false };
        for ( index_t vertex = 0; vertex < mesh_.nb_vertices(); ++vertex )
        {
            // Links still hold old ids here, which is why is_deleted and mapping apply to them.
            // Links to survivors are renumbered; links to deleted polyhedra are cleared and the
            // vertex is marked as orphaned.
            const auto link = mesh_.polyhedron_around_vertex( vertex );
            if ( link.polyhedron_id == NO_ID )
            {
                continue;
            }
            if ( is_deleted( link.polyhedron_id ) )
            {
                orphan[vertex] = true;
                any_orphan = true;
                mesh_.polyhedron_around_vertex_->set_value(
                    vertex, PolyhedronVertex {} );
            }
            else
            {
                mesh_.polyhedron_around_vertex_->set_value(
                    vertex, { mapping[link.polyhedron_id], link.vertex_id } );
            }
        }
        if ( any_orphan )
        {
            // Each orphan is relinked to its first corner in a surviving polyhedron. Orphans that
            // no survivor uses stay unlinked.
            for ( index_t p = 0; p < mesh_.nb_polyhedra(); ++p )
            {
                for ( local_index_t v = 0;
                      v < mesh_.nb_polyhedron_vertices( p ); ++v )
                {
                    const auto vertex = mesh_.polyhedron_vertex( { p, v } );
                    if ( orphan[vertex] )
                    {
                        orphan[vertex] = false;
                        mesh_.polyhedron_around_vertex_->set_value(
                            vertex, { p, v } );
                    }
                }
            }
        }
        if ( mesh_.edges_ )
        {
            // Done last, to drop store entries whose every use belonged to a deleted polyhedron.
            mesh_.edges_->impl().remove_unused();
        }
        if ( mesh_.facets_ )
        {
            mesh_.facets_->impl().remove_unused();
        }
        return mapping;
    }

    template < index_t dimension >
    std::vector< index_t > SolidMeshBuilder< dimension >::delete_vertices(
        const std::vector< bool >& to_delete )
    {
        // Vertices beyond the end of to_delete count as not flagged.
        const auto flagged = [&to_delete]( index_t vertex )
        { return vertex < to_delete.size() && to_delete[vertex]; };
        std::vector< bool > polyhedra( mesh_.nb_polyhedra(), false );
        bool any { false };
        for ( index_t p = 0; p < mesh_.nb_polyhedra(); ++p )
        {
            for ( local_index_t v = 0; v < mesh_.nb_polyhedron_vertices( p );
                  ++v )
            {
                if ( flagged( mesh_.polyhedron_vertex( { p, v } ) ) )
                {
                    polyhedra[p] = true;
                    any = true;
                }
            }
        }
        if ( any )
        {
            // Every polyhedron touching a flagged vertex is removed first, so the survivors
            // reference only kept vertices and mapping[vertex] below is a real id.
            delete_polyhedra( polyhedra );
        }
        auto mapping = VertexSetBuilder::delete_vertices( to_delete );
        for ( auto& vertex : mesh_.vertices_ )
        {
            // Renumbers the surviving polyhedra's vertex references to the ids the vertex-set
            // deletion gave.
            vertex = mapping[vertex];
        }
        if ( mesh_.edges_ )
        {
            mesh_.edges_->impl().renumber_vertices( mapping );
        }
        if ( mesh_.facets_ )
        {
            mesh_.facets_->impl().renumber_vertices( mapping );
        }
        return mapping;
    }

    template < index_t dimension >
    std::vector< index_t >
    SolidMeshBuilder< dimension >::delete_isolated_vertices()
    {
        std::vector< bool > isolated( mesh_.nb_vertices() );
        for ( index_t vertex = 0; vertex < mesh_.nb_vertices(); ++vertex )
        {
            // Flags every vertex without a link; delete_vertices then removes them and returns the
            // renumbering of the rest.
            isolated[vertex] = mesh_.is_vertex_isolated( vertex );
        }
        return delete_vertices( isolated );
    }

    template < index_t dimension >
    void SolidMeshBuilder< dimension >::associate_polyhedron_vertex_to_vertex(
        const PolyhedronVertex& polyhedron_vertex, index_t vertex )
    {
        // Writes the link with no check that the polyhedron uses the vertex;
        // polyhedra_around_vertex starts its walk from this link.
        mesh_.polyhedron_around_vertex_->set_value( vertex, polyhedron_vertex );
    }

    template < index_t dimension >
    void
    SolidMeshBuilder< dimension >::disassociate_polyhedron_vertex_to_vertex(
        index_t vertex )
    {
        // Resets the link to the default PolyhedronVertex, the value delete_polyhedra writes for
        // orphaned vertices.
        mesh_.polyhedron_around_vertex_->set_value(
            vertex, PolyhedronVertex {} );
    }

    // Only the three-dimensional builder is instantiated.
    template class SolidMeshBuilder< 3 >;
} // namespace quarn
