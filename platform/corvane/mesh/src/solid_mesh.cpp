/*
 * Implements the queries of a solid mesh built from several polyhedron types, stored in flat
 * arrays. vertices_ holds each polyhedron's vertices back to back starting at vertex_offset, and
 * per-type tables turn facet-local and edge-local indices into positions in that run. Each vertex
 * keeps a single link to one polyhedron corner. Neighbourhood queries start from that link and
 * walk across facet adjacencies. Edge and facet stores are optional: enable_edges or enable_facets
 * must run before edges() or facets(), which throw otherwise. Only the three-dimensional mesh is
 * instantiated.
 */
#include <corvane/mesh/solid_mesh.hpp>

#include <algorithm>

#include <corvane/basic/corvane_exception.hpp>

#include "mesh_edges_impl.hpp"
#include "polyhedron_tables.hpp"

namespace quarn
{
    namespace
    {
        // Linear search, used on short facet lists and on growing result lists, so callers that
        // test each new element against the result pay a cost quadratic in its length.
        template < typename Container >
        bool contains( const Container& container, index_t value )
        {
            return std::find( container.begin(), container.end(), value )
                != container.end();
        }
    } // namespace

    // New vertices get the default PolyhedronVertex as their link, the same value the builder
    // writes to clear a link.
    template < index_t dimension >
    SolidMesh< dimension >::SolidMesh()
        : MeshPoints< dimension > { vertex_attribute_manager() }
        , polyhedron_around_vertex_ { vertex_attribute_manager()
                                          .template find_or_create_attribute<
                                              VariableAttribute,
                                              PolyhedronVertex >(
                                              "polyhedron_around_vertex",
                                              PolyhedronVertex {},
                                              AttributeProperties {
                                                  false, false, false } ) }
        , polyhedron_attributes_ { std::make_unique< AttributeManager >() }
    {
    }

    template < index_t dimension >
    SolidMesh< dimension >::SolidMesh( SolidMesh&& ) noexcept = default;
    template < index_t dimension >
    SolidMesh< dimension >& SolidMesh< dimension >::operator=(
        SolidMesh&& ) noexcept = default;
    template < index_t dimension >
    SolidMesh< dimension >::~SolidMesh() = default;

    // The count comes from the type table alone, so it is fixed per polyhedron type and needs no
    // per-polyhedron storage.
    template < index_t dimension >
    local_index_t SolidMesh< dimension >::nb_polyhedron_vertices(
        index_t polyhedron ) const
    {
        return detail::polyhedron_table( polyhedron_type( polyhedron ) )
            .nb_vertices;
    }

    template < index_t dimension >
    local_index_t SolidMesh< dimension >::nb_polyhedron_facets(
        index_t polyhedron ) const
    {
        return detail::polyhedron_table( polyhedron_type( polyhedron ) )
            .nb_facets;
    }

    template < index_t dimension >
    local_index_t SolidMesh< dimension >::nb_polyhedron_facet_vertices(
        const PolyhedronFacet& facet ) const
    {
        // facet_id indexes the table's facet sizes directly, so it must be below
        // nb_polyhedron_facets; nothing checks the range here.
        return detail::polyhedron_table(
            polyhedron_type( facet.polyhedron_id ) )
            .facet_sizes[facet.facet_id];
    }

    template < index_t dimension >
    AttributeManager&
    SolidMesh< dimension >::polyhedron_attribute_manager() const
    {
        return *polyhedron_attributes_;
    }

    template < index_t dimension >
    PolyhedronVertices SolidMesh< dimension >::polyhedron_vertices(
        index_t polyhedron ) const
    {
        // vertex_offset marks where this polyhedron's run starts in vertices_, and the type's
        // vertex count marks where it ends.
        const auto first = vertices_.begin() + vertex_offset( polyhedron );
        return PolyhedronVertices(
            first, first + nb_polyhedron_vertices( polyhedron ) );
    }

    // Returns the first local index holding the vertex, or nullopt when the polyhedron doesn't use
    // it; the neighbourhood queries use it as a membership test.
    template < index_t dimension >
    std::optional< local_index_t > SolidMesh< dimension >::vertex_in_polyhedron(
        index_t polyhedron, index_t vertex ) const
    {
        const auto offset = vertex_offset( polyhedron );
        const auto nb = nb_polyhedron_vertices( polyhedron );
        for ( local_index_t v = 0; v < nb; ++v )
        {
            if ( vertices_[offset + v] == vertex )
            {
                return v;
            }
        }
        return std::nullopt;
    }

    template < index_t dimension >
    local_index_t SolidMesh< dimension >::polyhedron_facet_vertex_id(
        const PolyhedronFacetVertex& facet_vertex ) const
    {
        const auto& facet = facet_vertex.polyhedron_facet;
        // The table maps a facet-local index to a polyhedron-local one: vertex_id 2 of facet f is
        // the corner at table.facets[f][2].
        return detail::polyhedron_table(
            polyhedron_type( facet.polyhedron_id ) )
            .facets[facet.facet_id][facet_vertex.vertex_id];
    }

    template < index_t dimension >
    index_t SolidMesh< dimension >::polyhedron_facet_vertex(
        const PolyhedronFacetVertex& facet_vertex ) const
    {
        return polyhedron_vertex( { facet_vertex.polyhedron_facet.polyhedron_id,
            polyhedron_facet_vertex_id( facet_vertex ) } );
    }

    // Vertices come in the table's facet order; the normal's direction and the facet-edge
    // numbering both follow that order.
    template < index_t dimension >
    PolyhedronFacetVertices SolidMesh< dimension >::polyhedron_facet_vertices(
        const PolyhedronFacet& facet ) const
    {
        const auto& table = detail::polyhedron_table(
            polyhedron_type( facet.polyhedron_id ) );
        const auto offset = vertex_offset( facet.polyhedron_id );
        PolyhedronFacetVertices result;
        for ( local_index_t v = 0; v < table.facet_sizes[facet.facet_id]; ++v )
        {
            result.push_back(
                vertices_[offset + table.facets[facet.facet_id][v]] );
        }
        return result;
    }

    template < index_t dimension >
    PolyhedronFacetsVertices SolidMesh< dimension >::polyhedron_facets_vertices(
        index_t polyhedron ) const
    {
        PolyhedronFacetsVertices result;
        for ( local_index_t f = 0; f < nb_polyhedron_facets( polyhedron ); ++f )
        {
            result.push_back( polyhedron_facet_vertices( { polyhedron, f } ) );
        }
        return result;
    }

    template < index_t dimension >
    PolyhedronEdgesVertices SolidMesh< dimension >::polyhedron_edges_vertices(
        index_t polyhedron ) const
    {
        const auto& table
            = detail::polyhedron_table( polyhedron_type( polyhedron ) );
        const auto offset = vertex_offset( polyhedron );
        PolyhedronEdgesVertices result;
        for ( local_index_t e = 0; e < table.nb_edges; ++e )
        {
            result.push_back( { vertices_[offset + table.edges[e][0]],
                vertices_[offset + table.edges[e][1]] } );
        }
        return result;
    }

    // Order is ignored: a facet matches when it has as many vertices as the input and every input
    // vertex appears in it. Repeats in the input are not counted, so {a, a, b} matches the
    // triangle {a, b, c}. The first matching facet wins.
    template < index_t dimension >
    std::optional< PolyhedronFacet >
    SolidMesh< dimension >::polyhedron_facet_from_vertices(
        const PolyhedronFacetVertices& vertices, index_t polyhedron ) const
    {
        for ( local_index_t f = 0; f < nb_polyhedron_facets( polyhedron ); ++f )
        {
            const auto facet_vertices
                = polyhedron_facet_vertices( { polyhedron, f } );
            if ( facet_vertices.size() != vertices.size() )
            {
                continue;
            }
            const auto all_in = std::all_of( vertices.begin(), vertices.end(),
                [&facet_vertices]( index_t vertex )
                { return contains( facet_vertices, vertex ); } );
            if ( all_in )
            {
                return PolyhedronFacet { polyhedron, f };
            }
        }
        return std::nullopt;
    }

    template < index_t dimension >
    std::optional< PolyhedronFacet >
    SolidMesh< dimension >::polyhedron_facet_from_vertices(
        const PolyhedronFacetVertices& vertices ) const
    {
        // Checked first because the search below indexes vertices[0].
        if ( vertices.empty() )
        {
            return std::nullopt;
        }
        // Only polyhedra reached from the first vertex are searched, and the first facet found in
        // that walk's order is returned.
        for ( const auto polyhedron : polyhedra_around_vertex( vertices[0] ) )
        {
            if ( auto facet
                = polyhedron_facet_from_vertices( vertices, polyhedron ) )
            {
                return facet;
            }
        }
        return std::nullopt;
    }

    // Facet edge e runs from facet vertex e to vertex (e + 1) mod size, so on a quadrangle edge 3
    // joins vertices 3 and 0. The two given vertices match in either order, and the first facet of
    // the polyhedron holding the edge wins.
    template < index_t dimension >
    std::optional< PolyhedronFacetEdge >
    SolidMesh< dimension >::polyhedron_facet_edge_from_vertices(
        const EdgeVertices& vertices, index_t polyhedron ) const
    {
        for ( local_index_t f = 0; f < nb_polyhedron_facets( polyhedron ); ++f )
        {
            const auto facet_vertices
                = polyhedron_facet_vertices( { polyhedron, f } );
            const auto nb
                = static_cast< local_index_t >( facet_vertices.size() );
            for ( local_index_t e = 0; e < nb; ++e )
            {
                const auto v0 = facet_vertices[e];
                const auto v1 = facet_vertices[( e + 1 ) % nb];
                if ( ( v0 == vertices[0] && v1 == vertices[1] )
                    || ( v0 == vertices[1] && v1 == vertices[0] ) )
                {
                    return PolyhedronFacetEdge { { polyhedron, f }, e };
                }
            }
        }
        return std::nullopt;
    }

    template < index_t dimension >
    std::optional< PolyhedronFacet >
    SolidMesh< dimension >::polyhedron_adjacent_facet(
        const PolyhedronFacet& facet ) const
    {
        const auto adjacent = polyhedron_adjacent( facet );
        if ( !adjacent )
        {
            return std::nullopt;
        }
        // The neighbour's facet is found by vertex set, not by index, because each polyhedron
        // numbers its facets by its own table.
        return polyhedron_facet_from_vertices(
            polyhedron_facet_vertices( facet ), adjacent.value() );
    }

    template < index_t dimension >
    bool SolidMesh< dimension >::is_vertex_isolated( index_t vertex ) const
    {
        // Reads only the stored link, so a vertex counts as isolated exactly when its link names
        // no polyhedron.
        return polyhedron_around_vertex( vertex ).polyhedron_id == NO_ID;
    }

    // Breadth-first walk from the vertex's linked polyhedron that crosses only facets containing
    // the vertex and having an adjacent polyhedron. A polyhedron that touches the vertex but
    // cannot be reached through such facets is left out. An unlinked vertex gives an empty list.
    template < index_t dimension >
    PolyhedraAroundVertex SolidMesh< dimension >::polyhedra_around_vertex(
        index_t vertex ) const
    {
        PolyhedraAroundVertex result;
        const auto start = polyhedron_around_vertex( vertex ).polyhedron_id;
        if ( start == NO_ID )
        {
            return result;
        }
        result.push_back( start );
        // The result doubles as the work list: entries past `next` are still
        // to be expanded.
        for ( std::size_t next = 0; next < result.size(); ++next )
        {
            const auto polyhedron = result[next];
            const auto& table
                = detail::polyhedron_table( polyhedron_type( polyhedron ) );
            const auto local = vertex_in_polyhedron( polyhedron, vertex );
            if ( !local )
            {
                continue;
            }
            for ( local_index_t f = 0; f < table.nb_facets; ++f )
            {
                const auto& facet = table.facets[f];
                // The vertex lies on facet f only when its local index is among the first
                // facet_sizes[f] entries; later slots of the row are not part of a smaller facet.
                if ( std::find( facet.begin(),
                         facet.begin() + table.facet_sizes[f], local.value() )
                    == facet.begin() + table.facet_sizes[f] )
                {
                    continue;
                }
                const auto adjacent = polyhedron_adjacent( { polyhedron, f } );
                // The contains test both prevents revisiting and keeps each polyhedron once in the
                // result.
                if ( adjacent && !contains( result, adjacent.value() ) )
                {
                    result.push_back( adjacent.value() );
                }
            }
        }
        return result;
    }

    template < index_t dimension >
    PolyhedraAroundEdge SolidMesh< dimension >::polyhedra_around_edge(
        const EdgeVertices& vertices ) const
    {
        PolyhedraAroundEdge result;
        // Keeps the polyhedra around the first vertex that also contain the second, so it has the
        // same reach and order as that walk.
        for ( const auto polyhedron : polyhedra_around_vertex( vertices[0] ) )
        {
            if ( vertex_in_polyhedron( polyhedron, vertices[1] ) )
            {
                result.push_back( polyhedron );
            }
        }
        return result;
    }

    template < index_t dimension >
    VerticesAroundVertex SolidMesh< dimension >::vertices_around_vertex(
        index_t vertex ) const
    {
        VerticesAroundVertex result;
        // Neighbours are the other ends of table edges at the vertex, kept once each in order of
        // discovery.
        for ( const auto polyhedron : polyhedra_around_vertex( vertex ) )
        {
            for ( const auto& edge : polyhedron_edges_vertices( polyhedron ) )
            {
                index_t other { NO_ID };
                if ( edge[0] == vertex )
                {
                    other = edge[1];
                }
                else if ( edge[1] == vertex )
                {
                    other = edge[0];
                }
                if ( other != NO_ID && other != vertex
                    && !contains( result, other ) )
                {
                    result.push_back( other );
                }
            }
        }
        return result;
    }

    template < index_t dimension >
    bool SolidMesh< dimension >::is_vertex_on_border( index_t vertex ) const
    {
        // Returns true at the first border facet that contains the vertex; only polyhedra reached
        // by the walk are checked.
        for ( const auto polyhedron : polyhedra_around_vertex( vertex ) )
        {
            for ( local_index_t f = 0; f < nb_polyhedron_facets( polyhedron );
                  ++f )
            {
                if ( is_polyhedron_facet_on_border( { polyhedron, f } )
                    && contains( polyhedron_facet_vertices( { polyhedron, f } ),
                        vertex ) )
                {
                    return true;
                }
            }
        }
        return false;
    }

    template < index_t dimension >
    Point< dimension > SolidMesh< dimension >::polyhedron_barycenter(
        index_t polyhedron ) const
    {
        Point< dimension > sum;
        const auto nb = nb_polyhedron_vertices( polyhedron );
        for ( local_index_t v = 0; v < nb; ++v )
        {
            sum += point( polyhedron_vertex( { polyhedron, v } ) );
        }
        // Unweighted mean of the corners, not the centre of mass: a pyramid's apex counts for one
        // fifth, like each base corner.
        return sum / static_cast< double >( nb );
    }

    template < index_t dimension >
    Point< dimension > SolidMesh< dimension >::polyhedron_facet_barycenter(
        const PolyhedronFacet& facet ) const
    {
        return facet_barycenter( polyhedron_facet_vertices( facet ) );
    }

    template < index_t dimension >
    Point< dimension > SolidMesh< dimension >::edge_barycenter(
        const EdgeVertices& vertices ) const
    {
        // Midpoint: points (0,0,0) and (2,4,6) give (1,2,3).
        return ( point( vertices[0] ) + point( vertices[1] ) ) / 2.;
    }

    template < index_t dimension >
    Point< dimension > SolidMesh< dimension >::facet_barycenter(
        const PolyhedronFacetVertices& vertices ) const
    {
        Point< dimension > sum;
        for ( const auto vertex : vertices )
        {
            sum += point( vertex );
        }
        return sum / static_cast< double >( vertices.size() );
    }

    template < index_t dimension >
    std::optional< Vector< dimension > >
    SolidMesh< dimension >::polyhedron_facet_normal(
        const PolyhedronFacet& facet ) const
    {
        // Newell's sum: the exact normal of a planar polygon and a sound
        // average for a slightly warped quadrangle.
        const auto vertices = polyhedron_facet_vertices( facet );
        // The fan from vertex 0 gives one term for a triangle (v = 1) and two for a quadrangle.
        // For a planar polygon the sum is twice its area vector, so the direction follows the
        // vertex order.
        const auto& origin = point( vertices[0] );
        Vector< dimension > normal;
        for ( std::size_t v = 1; v + 1 < vertices.size(); ++v )
        {
            const Vector< dimension > side0 { origin, point( vertices[v] ) };
            const Vector< dimension > side1 { origin,
                point( vertices[v + 1] ) };
            normal += side0.cross( side1 );
        }
        // The test uses the unnormalised, area-sized vector, so only facets of near-zero area (for
        // example three collinear points) return nullopt; small but proper facets pass.
        if ( normal.length() <= 1e-30 )
        {
            return std::nullopt;
        }
        return normal.normalize();
    }

    template < index_t dimension >
    double SolidMesh< dimension >::polyhedron_volume( index_t polyhedron ) const
    {
        // Each term is a triple product over six, so the result is signed: corners (0,0,0),
        // (1,0,0), (0,1,0), (0,0,1) as a, b, c, d give +1/6, and an inverted polyhedron yields a
        // negative volume rather than an error.
        const auto signed_volume
            = [this, polyhedron]( local_index_t a, local_index_t b,
                  local_index_t c, local_index_t d )
        {
            const auto& origin
                = point( polyhedron_vertex( { polyhedron, a } ) );
            const Vector< dimension > u { origin,
                point( polyhedron_vertex( { polyhedron, b } ) ) };
            const Vector< dimension > v { origin,
                point( polyhedron_vertex( { polyhedron, c } ) ) };
            const Vector< dimension > w { origin,
                point( polyhedron_vertex( { polyhedron, d } ) ) };
            return u.dot( v.cross( w ) ) / 6.;
        };
        switch ( polyhedron_type( polyhedron ) )
        {
        case PolyhedronType::tetrahedron:
            return signed_volume( 0, 1, 2, 3 );
        case PolyhedronType::prism:
            // Three tetrahedra formed from sliding windows of four consecutive vertices.
            return signed_volume( 0, 1, 2, 3 ) + signed_volume( 1, 2, 3, 4 )
                + signed_volume( 2, 3, 4, 5 );
        case PolyhedronType::pyramid:
            // Both diagonals of the base, which may not be flat.
            return ( signed_volume( 0, 1, 2, 4 ) + signed_volume( 0, 2, 3, 4 )
                       + signed_volume( 0, 1, 3, 4 )
                       + signed_volume( 1, 2, 3, 4 ) )
                / 2.;
        // Any type not listed falls through to the eight-vertex decomposition below.
        default:
            break;
        }
        // Six tetrahedra around the diagonal from vertex 0 to vertex 6.
        return signed_volume( 0, 1, 2, 6 ) + signed_volume( 0, 2, 3, 6 )
            + signed_volume( 0, 3, 7, 6 ) + signed_volume( 0, 7, 4, 6 )
            + signed_volume( 0, 4, 5, 6 ) + signed_volume( 0, 5, 1, 6 );
    }

    template < index_t dimension >
    void SolidMesh< dimension >::enable_edges() const
    {
        // A second call keeps the existing store untouched.
        if ( edges_ )
        {
            return;
        }
        // The store is built in a local and moved in only at the end, so are_edges_enabled stays
        // false until every polyhedron's edges are registered. An edge shared by several polyhedra
        // is passed to add_use once per polyhedron.
        auto edges = std::make_unique< SolidEdges >();
        auto& store = edges->impl();
        store.reserve( nb_polyhedra_ + nb_vertices() );
        for ( index_t polyhedron = 0; polyhedron < nb_polyhedra_; ++polyhedron )
        {
            const auto& table
                = detail::polyhedron_table( polyhedron_type( polyhedron ) );
            const auto offset = vertex_offset( polyhedron );
            for ( local_index_t e = 0; e < table.nb_edges; ++e )
            {
                store.add_use( { vertices_[offset + table.edges[e][0]],
                    vertices_[offset + table.edges[e][1]] } );
            }
        }
        // Attributes are synced once, after all uses are added, rather than per edge.
        store.sync_attributes();
        edges_ = std::move( edges );
    }

    template < index_t dimension >
    void SolidMesh< dimension >::disable_edges() const
    {
        // Discards the store; a later enable_edges rebuilds it from the current polyhedra.
        edges_.reset();
    }

    template < index_t dimension >
    bool SolidMesh< dimension >::are_edges_enabled() const
    {
        return static_cast< bool >( edges_ );
    }

    template < index_t dimension >
    const SolidEdges& SolidMesh< dimension >::edges() const
    {
        // Throws instead of returning a reference to an absent store.
        if ( !edges_ )
        {
            throw CorvaneException {
                "[SolidMesh::edges] Edges are not enabled."
            };
        }
        return *edges_;
    }

    template < index_t dimension >
    void SolidMesh< dimension >::enable_facets() const
    {
        if ( facets_ )
        {
            return;
        }
        // Built aside and moved in at the end for the same reason as in enable_edges.
        auto facets = std::make_unique< SolidFacets >();
        auto& store = facets->impl();
        store.reserve( 2 * nb_polyhedra_ + nb_vertices() );
        for ( index_t polyhedron = 0; polyhedron < nb_polyhedra_; ++polyhedron )
        {
            const auto& table
                = detail::polyhedron_table( polyhedron_type( polyhedron ) );
            const auto offset = vertex_offset( polyhedron );
            for ( local_index_t f = 0; f < table.nb_facets; ++f )
            {
                SolidFacets::Impl::Tuple tuple;
                // Every tuple has four slots: a triangle fills slots 0 to 2 from the table and
                // gets NO_ID in slot 3, which SolidFacets::facet_vertices strips again.
                for ( local_index_t v = 0; v < 4; ++v )
                {
                    tuple[v] = v < table.facet_sizes[f]
                        ? vertices_[offset + table.facets[f][v]]
                        : NO_ID;
                }
                store.add_use( tuple );
            }
        }
        store.sync_attributes();
        facets_ = std::move( facets );
    }

    template < index_t dimension >
    void SolidMesh< dimension >::disable_facets() const
    {
        // Discards the store together with its facet attributes; a later enable_facets rebuilds it
        // from the current polyhedra.
        facets_.reset();
    }

    template < index_t dimension >
    bool SolidMesh< dimension >::are_facets_enabled() const
    {
        return static_cast< bool >( facets_ );
    }

    template < index_t dimension >
    const SolidFacets& SolidMesh< dimension >::facets() const
    {
        // Throws instead of returning a reference to an absent store.
        if ( !facets_ )
        {
            throw CorvaneException {
                "[SolidMesh::facets] Facets are not enabled."
            };
        }
        return *facets_;
    }

    // Only SolidMesh<3> is instantiated, so these definitions exist for dimension 3 alone.
    template class SolidMesh< 3 >;
} // namespace quarn
