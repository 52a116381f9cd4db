/*
 * Merges several solid meshes into one HybridSolid by pooling all their vertices, fusing colocated
 * ones, and re-creating every polyhedron on the fused vertex indices. The public merge overloads
 * differ only in the rule passed to the nearest-neighbour search: a distance tolerance or a frame.
 * Impl concatenates the input points, asks that rule for a mapping from each concatenated index to
 * a unique point, and builds the output through HybridSolidBuilder. It keeps its lookup tables
 * after merge returns, so polyhedron_origins, vertex_origins and vertex_in_merged answer for the
 * most recent merge call.
 */
#include <corvane/mesh/solid_mesh_merger.hpp>

#include <corvane/geometry/nn_search.hpp>
#include <corvane/mesh/hybrid_solid_builder.hpp>

namespace quarn
{
    template < index_t dimension >
    class SolidMeshMerger< dimension >::Impl
    {
    public:
        explicit Impl( absl::Span<
            const std::reference_wrapper< const SolidMesh< dimension > > >
                meshes )
            : meshes_( meshes.begin(), meshes.end() )
        {
        }

        // Colocate receives an NNSearch over the concatenated points and returns its
        // ColocatedInfo. Points are gathered mesh by mesh in vertex order, so a vertex's
        // concatenated index is its mesh's first_vertex_ entry plus its local index.
        template < typename Colocate >
        std::unique_ptr< HybridSolid< dimension > > merge( Colocate colocate )
        {
            std::vector< Point< dimension > > points;
            first_vertex_.clear();
            for ( const auto& mesh : meshes_ )
            {
                // Example: meshes with 4 and 5 vertices give first_vertex_ = {0, 4}, so vertex 2
                // of mesh 1 is concatenated point 6.
                first_vertex_.push_back(
                    static_cast< index_t >( points.size() ) );
                for ( index_t v = 0; v < mesh.get().nb_vertices(); ++v )
                {
                    points.push_back( mesh.get().point( v ) );
                }
            }
            typename NNSearch< dimension >::ColocatedInfo colocated;
            if ( !points.empty() )
            {
                // The search is skipped when no mesh has vertices, leaving colocated
                // default-constructed.
                colocated = colocate( NNSearch< dimension > { points } );
            }
            // merged_vertex_ is indexed by concatenated vertex index and gives the unique vertex
            // it was fused into.
            merged_vertex_ = colocated.colocated_mapping;

            auto merged = HybridSolid< dimension >::create();
            auto builder = HybridSolidBuilder< dimension >::create( *merged );
            builder->create_vertices( colocated.nb_unique_points() );
            // Every merged vertex gets a list of all (mesh, vertex) pairs that collapsed into it,
            // filled by the loop below.
            vertex_origins_.assign( colocated.nb_unique_points(), {} );
            for ( index_t u = 0; u < colocated.nb_unique_points(); ++u )
            {
                builder->set_point( u, colocated.unique_points[u] );
            }
            polyhedron_origins_.clear();
            for ( index_t m = 0; m < meshes_.size(); ++m )
            {
                const auto& mesh = meshes_[m].get();
                for ( index_t v = 0; v < mesh.nb_vertices(); ++v )
                {
                    vertex_origins_[merged_vertex_[first_vertex_[m] + v]]
                        .push_back( { m, v } );
                }
                builder->reserve_polyhedra( mesh.nb_polyhedra() );
                for ( index_t p = 0; p < mesh.nb_polyhedra(); ++p )
                {
                    auto fused = mesh.polyhedron_vertices( p );
                    for ( auto& vertex : fused )
                    {
                        // Corners are renumbered from local vertex ids to merged ids, so polyhedra
                        // from different meshes that touched colocated points now share vertices.
                        vertex = merged_vertex_[first_vertex_[m] + vertex];
                    }
                    builder->create_polyhedron(
                        mesh.polyhedron_type( p ), fused );
                    // Polyhedra are created in mesh order, then polyhedron order, so this push
                    // keeps polyhedron_origins_ aligned with merged polyhedron indices. Each entry
                    // names exactly one source polyhedron.
                    polyhedron_origins_.push_back( { { m, p } } );
                }
            }
            return merged;
        }

        // Kept alive after merge so the accessors can query it. Each merge call rebuilds every
        // table below, and the referenced meshes must outlive the merger.
        std::vector< std::reference_wrapper< const SolidMesh< dimension > > >
            meshes_;
        std::vector< index_t > first_vertex_;
        std::vector< index_t > merged_vertex_;
        std::vector< Origins > polyhedron_origins_;
        std::vector< Origins > vertex_origins_;
    };

    template < index_t dimension >
    SolidMeshMerger< dimension >::SolidMeshMerger( absl::Span<
        const std::reference_wrapper< const SolidMesh< dimension > > >
            meshes )
        : impl_ { std::make_unique< Impl >( meshes ) }
    {
    }

    template < index_t dimension >
    SolidMeshMerger< dimension >::SolidMeshMerger(
        SolidMeshMerger&& ) noexcept = default;
    template < index_t dimension >
    SolidMeshMerger< dimension >& SolidMeshMerger< dimension >::operator=(
        SolidMeshMerger&& ) noexcept = default;
    template < index_t dimension >
    SolidMeshMerger< dimension >::~SolidMeshMerger() = default;

    template < index_t dimension >
    std::unique_ptr< HybridSolid< dimension > >
    SolidMeshMerger< dimension >::merge( double epsilon )
    {
        // Fuses points that lie within epsilon of each other.
        return impl_->merge( [epsilon]( const NNSearch< dimension >& search )
            { return search.colocated_index_mapping( epsilon ); } );
    }

    template < index_t dimension >
    std::unique_ptr< HybridSolid< dimension > >
    SolidMeshMerger< dimension >::merge( const Frame< dimension >& frame )
    {
        // The frame is captured by reference; that is enough because the lambda runs only inside
        // this call.
        return impl_->merge( [&frame]( const NNSearch< dimension >& search )
            { return search.colocated_index_mapping( frame ); } );
    }

    template < index_t dimension >
    const typename SolidMeshMerger< dimension >::Origins&
    SolidMeshMerger< dimension >::polyhedron_origins( index_t polyhedron ) const
    {
        return impl_->polyhedron_origins_[polyhedron];
    }

    template < index_t dimension >
    const typename SolidMeshMerger< dimension >::Origins&
    SolidMeshMerger< dimension >::vertex_origins( index_t vertex ) const
    {
        return impl_->vertex_origins_[vertex];
    }

    template < index_t dimension >
    index_t SolidMeshMerger< dimension >::vertex_in_merged(
        index_t mesh_id, index_t vertex ) const
    {
        // Looks up the concatenated index, then its merged id. It depends on tables filled by a
        // prior merge call.
        return impl_->merged_vertex_[impl_->first_vertex_[mesh_id] + vertex];
    }

    template class SolidMeshMerger< 3 >;
} // namespace quarn
