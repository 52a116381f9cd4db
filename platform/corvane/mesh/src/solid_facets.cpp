/*
 * Exposes the facet store that SolidMesh::enable_facets fills and the builder keeps current. Each
 * facet is held as a four-slot vertex tuple, with NO_ID filling the unused slot of a triangle.
 * Reads strip that padding again. Lookups by vertex list reject more than four vertices, since no
 * tuple can hold them.
 */
#include <corvane/mesh/solid_facets.hpp>

#include "mesh_edges_impl.hpp"

namespace quarn
{
    SolidFacets::SolidFacets()
        : impl_ { std::make_unique< Impl >() }
    {
    }

    SolidFacets::~SolidFacets() = default;

    index_t SolidFacets::nb_facets() const
    {
        return impl_->size();
    }

    PolyhedronFacetVertices SolidFacets::facet_vertices( index_t facet ) const
    {
        PolyhedronFacetVertices vertices;
        for ( const auto vertex : impl_->tuple( facet ) )
        {
            if ( vertex != NO_ID )
            {
                vertices.push_back( vertex );
            }
        }
        return vertices;
    }

    std::optional< index_t > SolidFacets::facet_from_vertices(
        const PolyhedronFacetVertices& vertices ) const
    {
        if ( vertices.size() > 4 )
        {
            return std::nullopt;
        }
        return impl_->find( Impl::tuple_of( vertices ) );
    }

    AttributeManager& SolidFacets::facet_attribute_manager() const
    {
        return impl_->attributes();
    }

    SolidFacets::Impl& SolidFacets::impl() const
    {
        return *impl_;
    }
} // namespace quarn
