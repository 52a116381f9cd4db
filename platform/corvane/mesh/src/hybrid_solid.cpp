/*
 * Keeps the per-polyhedron layout of a hybrid solid in three parallel arrays: each polyhedron's
 * type and the offsets where its vertices and facets start. Each offset is a running sum of the
 * vertex and facet counts, taken from the polyhedron table, of all earlier polyhedra.
 * append_layout extends the arrays by one entry, compact_layout rebuilds them after deletions by
 * replaying append_layout, and reserve_layout only pre-sizes them. Only the three-dimensional
 * solid is instantiated.
 */
#include <corvane/mesh/hybrid_solid.hpp>

#include "polyhedron_tables.hpp"

namespace quarn
{
    template < index_t dimension >
    HybridSolid< dimension >::HybridSolid() = default;
    template < index_t dimension >
    HybridSolid< dimension >::HybridSolid( HybridSolid&& ) noexcept = default;
    template < index_t dimension >
    HybridSolid< dimension >& HybridSolid< dimension >::operator=(
        HybridSolid&& ) noexcept = default;
    template < index_t dimension >
    HybridSolid< dimension >::~HybridSolid() = default;

    template < index_t dimension >
    std::unique_ptr< HybridSolid< dimension > >
    HybridSolid< dimension >::create()
    {
        return std::make_unique< HybridSolid >();
    }

    template < index_t dimension >
    std::string_view HybridSolid< dimension >::type_name_static()
    {
        // The name is a fixed string and does not depend on the template argument.
        return "HybridSolid3D";
    }

    template < index_t dimension >
    std::string_view HybridSolid< dimension >::type_name() const
    {
        return type_name_static();
    }

    template < index_t dimension >
    void HybridSolid< dimension >::append_layout( PolyhedronType type )
    {
        // The first polyhedron starts at vertex and facet offset zero.
        index_t vertex_offset { 0 };
        index_t facet_offset { 0 };
        if ( !types_.empty() )
        {
            // The next start is the previous start plus the previous polyhedron's size; if the
            // table gives the last type 4 vertices and it starts at vertex offset 8, the new
            // polyhedron starts at 12.
            const auto& last = detail::polyhedron_table( types_.back() );
            vertex_offset = vertex_offsets_.back() + last.nb_vertices;
            facet_offset = facet_offsets_.back() + last.nb_facets;
        }
        // The three vectors must grow together so that index p in each one describes polyhedron p.
        types_.push_back( type );
        vertex_offsets_.push_back( vertex_offset );
        facet_offsets_.push_back( facet_offset );
    }

    template < index_t dimension >
    void HybridSolid< dimension >::compact_layout(
        const std::vector< bool >& to_delete )
    {
        // to_delete is indexed by polyhedron and needs at least one flag per current polyhedron,
        // because it is read without a bounds check.
        std::vector< PolyhedronType > types;
        types.reserve( types_.size() );
        for ( index_t p = 0; p < types_.size(); ++p )
        {
            if ( !to_delete[p] )
            {
                types.push_back( types_[p] );
            }
        }
        // Removing a polyhedron shifts every later offset, so the offsets are recomputed by
        // replaying the surviving types rather than filtered: types with 4, 8 and 4 vertices at
        // offsets 0, 4 and 12 become offsets 0 and 4 once the middle one is deleted.
        types_.clear();
        vertex_offsets_.clear();
        facet_offsets_.clear();
        for ( const auto type : types )
        {
            append_layout( type );
        }
    }

    template < index_t dimension >
    void HybridSolid< dimension >::reserve_layout( index_t nb_polyhedra )
    {
        // Only capacity changes here; sizes stay the same until append_layout runs.
        types_.reserve( nb_polyhedra );
        vertex_offsets_.reserve( nb_polyhedra );
        facet_offsets_.reserve( nb_polyhedra );
    }

    template class HybridSolid< 3 >;
} // namespace quarn
