#pragma once

#include <memory>
#include <optional>

#include <corvane/basic/attribute_manager.hpp>
#include <corvane/mesh/mesh_element.hpp>

namespace quarn
{
    // The distinct facets of the polyhedra of a solid, once enabled on it: a
    // facet shared by two polyhedra is one facet. Facet ids follow creation
    // order; the solid's builders keep them in step with the polyhedra like
    // MeshEdges.
    class SolidFacets
    {
    public:
        class Impl;

        SolidFacets();
        SolidFacets( const SolidFacets& ) = delete;
        SolidFacets& operator=( const SolidFacets& ) = delete;
        ~SolidFacets();

        [[nodiscard]] index_t nb_facets() const;
        // In the vertex order of the first polyhedron that created the facet.
        [[nodiscard]] PolyhedronFacetVertices facet_vertices(
            index_t facet ) const;
        // Any vertex order; empty when no polyhedron has that facet.
        [[nodiscard]] std::optional< index_t > facet_from_vertices(
            const PolyhedronFacetVertices& vertices ) const;
        [[nodiscard]] AttributeManager& facet_attribute_manager() const;

        // For the mesh layer's builders; opaque elsewhere.
        [[nodiscard]] Impl& impl() const;

    private:
        std::unique_ptr< Impl > impl_;
    };
} // namespace quarn
