/*
 * Splits an edge, a triangle facet or a whole tetrahedron of a tetrahedral block at a given point,
 * and carries the split into every block, surface and line that shares the element through the
 * model's unique vertices. The public class forwards each call to Impl. A split first finds and
 * checks all its targets, then creates one unique vertex and splits each target's mesh with the
 * component_splits helpers, linking every new mesh vertex to that unique vertex. Split tetrahedra
 * stay in their mesh, marked inactive in per-block state kept beside a vertex-to-tetrahedra
 * incidence, until clean deletes them and drops all cached state.
 */
#include <quarn/common/modifier_model/brep_geometric_modifier.hpp>

#include <algorithm>
#include <optional>
#include <string_view>
#include <vector>

#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>

#include <corvane/basic/corvane_exception.hpp>
#include <corvane/mesh/tetrahedral_solid.hpp>
#include <corvane/mesh/tetrahedral_solid_builder.hpp>
#include <corvane/model/brep.hpp>
#include <corvane/model/brep_builder.hpp>

#include "component_splits.hpp"
#include "vertex_incidence.hpp"

namespace quarn
{
    namespace
    {
        using Vertices = std::vector< index_t >;

        // Compares as multisets, ignoring order, so {3, 7} and {7, 3} are equal. Both vectors are
        // taken by value, so the sorting leaves the callers' tuples untouched.
        bool same_vertex_set( Vertices lhs, Vertices rhs )
        {
            std::sort( lhs.begin(), lhs.end() );
            std::sort( rhs.begin(), rhs.end() );
            return lhs == rhs;
        }

        // The elements around the first vertex that hold every vertex.
        template < typename Contains >
        Vertices elements_with_all( const detail::VertexIncidence& incidence,
            const Vertices& vertices, const Contains& contains )
        {
            // Candidates come only from the incidence of vertices[0], so vertices must hold at
            // least one vertex. A one-vertex list returns every element around it, and the result
            // follows the incidence's order.
            Vertices result;
            for ( const auto element : incidence.around( vertices[0] ) )
            {
                if ( std::all_of( vertices.begin() + 1, vertices.end(),
                         [&]( index_t vertex )
                         { return contains( element, vertex ); } ) )
                {
                    result.push_back( element );
                }
            }
            return result;
        }
    } // namespace

    // Keeps, between splits and until clean, which tetrahedra each block has lost and which
    // elements touch each mesh vertex.
    class BRepGeometricModifier::Impl
    {
        // The tetrahedra of one block to split, around the given vertices of
        // its mesh.
        struct BlockTarget
        {
            const Block3D* block;
            // Vertices in the block's own mesh numbering. tetrahedra is filled in by block_targets
            // with the active tetrahedra that hold all of them.
            Vertices shared;
            Vertices tetrahedra;
        };
        // Triangles of one surface that hold every vertex of shared, in the surface's mesh
        // numbering.
        struct SurfaceTarget
        {
            const Surface3D* surface;
            Vertices shared;
            Vertices triangles;
        };
        // Segments of one line that join the two split vertices. Their end vertices are read from
        // the mesh at split time.
        struct LineTarget
        {
            const Line3D* line;
            Vertices segments;
        };
        // Split tetrahedra stay in the mesh until clean and are listed in inactive. incidence
        // indexes only the active ones and is kept in step by split_tetrahedra.
        struct BlockState
        {
            absl::flat_hash_set< index_t > inactive;
            std::unique_ptr< detail::VertexIncidence > incidence;
        };

    public:
        Impl( BRep& brep, BRepBuilder& builder )
            : brep_( brep )
            , builder_( builder )
        {
        }

        // False for an index past the mesh. Otherwise true, unless a split since the last clean
        // marked the tetrahedron inactive.
        [[nodiscard]] bool is_tetrahedron_active(
            const Block3D& block, index_t tetrahedron ) const
        {
            if ( tetrahedron >= block.mesh().nb_polyhedra() )
            {
                return false;
            }
            // A block not split since the last clean has no state, so all of its tetrahedra are
            // active.
            const auto state = blocks_.find( block.id() );
            return state == blocks_.end()
                || !state->second->inactive.contains( tetrahedron );
        }

        SplitRecord split_edge( const Block3D& block,
            const PolyhedronFacetEdge& edge, const Point< 3 >& point )
        {
            static constexpr std::string_view OPERATION { "split_edge" };
            const auto& facet = edge.polyhedron_facet;
            check_tetrahedron( block, facet.polyhedron_id, OPERATION );
            check_facet( facet, OPERATION );
            // A facet is a triangle: local edge k joins facet vertices k and (k + 1) % 3, so edge
            // 2 joins vertices 2 and 0.
            if ( edge.edge_id >= 3 )
            {
                throw CorvaneException { "[BRepGeometricModifier::split_edge] "
                                         "A tetrahedron facet has no edge ",
                    edge.edge_id, "." };
            }
            const auto vertices
                = block.mesh().polyhedron_facet_vertices( facet );
            // Two shared vertices: every active tetrahedron on this edge, in this block and in the
            // others sharing it, is split in two, and so are the surface triangles and line
            // segments along the edge.
            return split( block,
                { vertices[edge.edge_id], vertices[( edge.edge_id + 1 ) % 3] },
                point, OPERATION );
        }

        SplitRecord split_facet( const Block3D& block,
            const PolyhedronFacet& facet, const Point< 3 >& point )
        {
            static constexpr std::string_view OPERATION { "split_facet" };
            check_tetrahedron( block, facet.polyhedron_id, OPERATION );
            check_facet( facet, OPERATION );
            const auto vertices
                = block.mesh().polyhedron_facet_vertices( facet );
            // Three shared vertices: each tetrahedron on the facet, in this block and across a
            // block boundary, is split in three, and so are the surface triangles lying on it.
            return split(
                block, { vertices.begin(), vertices.end() }, point, OPERATION );
        }

        SplitRecord split_tetrahedron(
            const Block3D& block, index_t tetrahedron, const Point< 3 >& point )
        {
            static constexpr std::string_view OPERATION { "split_tetrahedron" };
            check_tetrahedron( block, tetrahedron, OPERATION );
            const auto vertices
                = block.mesh().polyhedron_vertices( tetrahedron );
            // Four shared vertices make split leave the other components alone, so only this block
            // changes and the tetrahedron is split into four.
            return split(
                block, { vertices.begin(), vertices.end() }, point, OPERATION );
        }

        // Deletes the inactive tetrahedra of each block still in the model and forgets all cached
        // state. After this, is_tetrahedron_active again reports every in-range tetrahedron as
        // active.
        void clean()
        {
            for ( const auto& [id, state] : blocks_ )
            {
                // There is nothing to delete when no split happened. A block removed from the
                // model since its split is skipped along with its state.
                if ( state->inactive.empty() || !brep_.has_component( id ) )
                {
                    continue;
                }
                std::vector< bool > to_delete(
                    brep_.block( id ).mesh().nb_polyhedra(), false );
                for ( const auto tetrahedron : state->inactive )
                {
                    to_delete[tetrahedron] = true;
                }
                // Split tetrahedra were detached from their neighbours and
                // their vertices live on in the children: deleting them
                // renumbers tetrahedra only, never vertices.
                builder_.block_mesh_builder( id )->delete_polyhedra(
                    to_delete );
            }
            // The cached tetrahedron ids follow the old numbering. Both maps restart empty and are
            // rebuilt lazily by the next split.
            blocks_.clear();
            surfaces_.clear();
        }

    private:
        // Every failure message is prefixed with the public operation name, e.g.
        // [BRepGeometricModifier::split_facet].
        [[noreturn]] static void fail(
            std::string_view operation, std::string_view what )
        {
            throw CorvaneException { "[BRepGeometricModifier::", operation,
                "] ", what };
        }

        // The block must belong to this model and be meshed with tetrahedra, which is decided by
        // comparing mesh type names.
        void check_block(
            const Block3D& block, std::string_view operation ) const
        {
            if ( !brep_.has_component( block.id() ) )
            {
                fail( operation,
                    concatenate( "Block ", block.id().string(),
                        " is not in the model." ) );
            }
            if ( block.mesh().type_name()
                != TetrahedralSolid< 3 >::type_name_static() )
            {
                fail( operation,
                    concatenate( "Block ", block.id().string(),
                        " is not meshed with tetrahedra." ) );
            }
        }

        // Also rejects an index past the mesh and a tetrahedron that was already split, since its
        // parent slot stays in the mesh until clean.
        void check_tetrahedron( const Block3D& block, index_t tetrahedron,
            std::string_view operation ) const
        {
            check_block( block, operation );
            const auto nb = block.mesh().nb_polyhedra();
            if ( tetrahedron >= nb )
            {
                fail( operation,
                    concatenate( "Tetrahedron ", tetrahedron,
                        " is not in block ", block.id().string(),
                        ", which has ", nb, " tetrahedra." ) );
            }
            if ( !is_tetrahedron_active( block, tetrahedron ) )
            {
                fail( operation,
                    concatenate( "Tetrahedron ", tetrahedron, " of block ",
                        block.id().string(),
                        " is inactive: it was split before." ) );
            }
        }

        static void check_facet(
            const PolyhedronFacet& facet, std::string_view operation )
        {
            // The local facet ids of a tetrahedron run from 0 to 3.
            if ( facet.facet_id >= 4 )
            {
                fail( operation,
                    concatenate(
                        "A tetrahedron has no facet ", facet.facet_id, "." ) );
            }
        }

        // Created on first use for each block. The incidence is built from the mesh once, skipping
        // inactive tetrahedra, and after that is only updated by split_tetrahedra.
        BlockState& block_state( const Block3D& block )
        {
            auto& state = blocks_[block.id()];
            if ( !state )
            {
                state = std::make_unique< BlockState >();
            }
            if ( !state->incidence )
            {
                state->incidence
                    = std::make_unique< detail::VertexIncidence >();
                const auto& mesh = block.mesh();
                for ( index_t t = 0; t < mesh.nb_polyhedra(); ++t )
                {
                    if ( !state->inactive.contains( t ) )
                    {
                        state->incidence->add(
                            t, mesh.polyhedron_vertices( t ) );
                    }
                }
            }
            return *state;
        }

        // Built once per surface from all of its polygons. Surface splits reuse each parent
        // triangle as a child, so no polygon ever becomes inactive.
        detail::VertexIncidence& surface_incidence( const Surface3D& surface )
        {
            auto& incidence = surfaces_[surface.id()];
            if ( !incidence )
            {
                incidence = std::make_unique< detail::VertexIncidence >();
                const auto& mesh = surface.mesh();
                for ( index_t p = 0; p < mesh.nb_polygons(); ++p )
                {
                    incidence->add( p, mesh.polygon_vertices( p ) );
                }
            }
            return *incidence;
        }

        // The unique vertices of the block vertices, or nothing when one of
        // them is linked to none (the other components cannot be reached).
        [[nodiscard]] std::optional< Vertices > unique_vertices(
            const Block3D& block, const Vertices& vertices ) const
        {
            Vertices result;
            for ( const auto vertex : vertices )
            {
                const auto unique
                    = brep_.unique_vertex( { block.component_id(), vertex } );
                // With nothing to follow, the split stays inside the given block.
                if ( unique == NO_ID )
                {
                    return std::nullopt;
                }
                result.push_back( unique );
            }
            return result;
        }

        // Everything is found and checked before the first change, so that a
        // failing split leaves the model as it was.
        SplitRecord split( const Block3D& block, const Vertices& shared,
            const Point< 3 >& point, std::string_view operation )
        {
            // Targets are gathered in this order: blocks, then surfaces for an edge or facet, then
            // lines for an edge only. Other components are searched only when every shared vertex
            // has a unique vertex.
            const auto uniques = unique_vertices( block, shared );
            auto blocks = block_targets( block, shared, uniques, operation );
            std::vector< SurfaceTarget > surfaces;
            std::vector< LineTarget > lines;
            if ( uniques && shared.size() < 4 )
            {
                surfaces = surface_targets( uniques.value(), operation );
            }
            if ( uniques && shared.size() == 2 )
            {
                lines = line_targets( uniques.value() );
            }

            SplitRecord record;
            // One new unique vertex ties together the new mesh vertex of every split component.
            record.unique_vertex = builder_.create_unique_vertex();
            for ( const auto& target : blocks )
            {
                const auto& target_block = *target.block;
                auto& state = block_state( target_block );
                auto mesh_builder
                    = builder_.block_mesh_builder( target_block.id() );
                // The reference cast holds because block_targets rejected any block not meshed
                // with tetrahedra.
                auto split = detail::split_tetrahedra( target_block.mesh(),
                    dynamic_cast< TetrahedralSolidBuilder< 3 >& >(
                        *mesh_builder ),
                    *state.incidence, state.inactive, target.tetrahedra,
                    target.shared, point );
                split.component = target_block.id();
                // Each component gets its own new mesh vertex at point, linked here to the common
                // unique vertex.
                builder_.set_unique_vertex(
                    { target_block.component_id(), split.vertex },
                    record.unique_vertex );
                record.blocks.push_back( std::move( split ) );
            }
            for ( const auto& target : surfaces )
            {
                const auto& surface = *target.surface;
                auto mesh_builder
                    = builder_.surface_mesh_builder( surface.id() );
                // The surface incidence is built lazily if the surface has not been split since
                // the last clean.
                auto split = detail::split_triangles( surface.mesh(),
                    *mesh_builder, surface_incidence( surface ),
                    target.triangles, target.shared, point );
                split.component = surface.id();
                builder_.set_unique_vertex(
                    { surface.component_id(), split.vertex },
                    record.unique_vertex );
                record.surfaces.push_back( std::move( split ) );
            }
            for ( const auto& target : lines )
            {
                const auto& line = *target.line;
                auto mesh_builder = builder_.line_mesh_builder( line.id() );
                auto split = detail::split_segments(
                    line.mesh(), *mesh_builder, target.segments, point );
                split.component = line.id();
                builder_.set_unique_vertex(
                    { line.component_id(), split.vertex },
                    record.unique_vertex );
                record.lines.push_back( std::move( split ) );
            }
            return record;
        }

        std::vector< BlockTarget > block_targets( const Block3D& block,
            const Vertices& shared, const std::optional< Vertices >& uniques,
            std::string_view operation )
        {
            std::vector< BlockTarget > targets;
            // The given block is always the first target, even when no unique vertex was found.
            targets.push_back( { &block, shared, {} } );
            if ( uniques && shared.size() < 4 )
            {
                // Each block that holds mesh vertices for all the unique vertices yields one tuple
                // per match, in the order of uniques. One block may yield several tuples.
                for ( const auto& [id, tuples] :
                    brep_.component_mesh_vertex_generic(
                        uniques.value(), Block3D::component_type_static() ) )
                {
                    for ( const auto& tuple : tuples )
                    {
                        // Drops the given element's own tuple, which is already listed, but keeps
                        // any other tuple of the same block that maps to the same unique vertices.
                        if ( id == block.id()
                            && same_vertex_set( tuple, shared ) )
                        {
                            continue;
                        }
                        targets.push_back( { &brep_.block( id ), tuple, {} } );
                    }
                }
            }
            std::vector< BlockTarget > found;
            for ( auto& target : targets )
            {
                const auto& mesh = target.block->mesh();
                // The other blocks did not go through check_block, so their mesh type is checked
                // here.
                if ( mesh.type_name()
                    != TetrahedralSolid< 3 >::type_name_static() )
                {
                    fail( operation,
                        concatenate( "Block ", target.block->id().string(),
                            " shares the split element but is not meshed "
                            "with tetrahedra." ) );
                }
                // Tetrahedra are looked up through the block's incidence, so inactive tetrahedra
                // are never targeted.
                target.tetrahedra = elements_with_all(
                    *block_state( *target.block ).incidence, target.shared,
                    [&mesh]( index_t tetrahedron, index_t vertex ) {
                        return mesh.vertex_in_polyhedron( tetrahedron, vertex )
                            .has_value();
                    } );
                // A block that holds the vertices but has no active tetrahedron containing all of
                // them is dropped, e.g. one that touches the edge's two end points only through
                // separate tetrahedra.
                if ( !target.tetrahedra.empty() )
                {
                    found.push_back( std::move( target ) );
                }
            }
            return found;
        }

        // Finds the surface triangles on the split edge or facet. It fails before any change if
        // one of them is a polygon with more than three vertices.
        std::vector< SurfaceTarget > surface_targets(
            const Vertices& uniques, std::string_view operation )
        {
            std::vector< SurfaceTarget > targets;
            for ( const auto& [id, tuples] :
                brep_.component_mesh_vertex_generic(
                    uniques, Surface3D::component_type_static() ) )
            {
                const auto& surface = brep_.surface( id );
                const auto& mesh = surface.mesh();
                for ( const auto& tuple : tuples )
                {
                    auto triangles = elements_with_all(
                        surface_incidence( surface ), tuple,
                        [&mesh]( index_t polygon, index_t vertex ) {
                            return mesh.vertex_in_polygon( polygon, vertex )
                                .has_value();
                        } );
                    for ( const auto polygon : triangles )
                    {
                        if ( mesh.nb_polygon_vertices( polygon ) != 3 )
                        {
                            fail( operation,
                                concatenate( "Polygon ", polygon,
                                    " of surface ", id.string(),
                                    " holds the split element but is not a "
                                    "triangle." ) );
                        }
                    }
                    if ( !triangles.empty() )
                    {
                        targets.push_back(
                            { &surface, tuple, std::move( triangles ) } );
                    }
                }
            }
            return targets;
        }

        // For an edge split, finds the segments of every line that join the mesh vertices of the
        // two unique vertices.
        std::vector< LineTarget > line_targets( const Vertices& uniques ) const
        {
            std::vector< LineTarget > targets;
            for ( const auto& [id, tuples] :
                brep_.component_mesh_vertex_generic(
                    uniques, Line3D::component_type_static() ) )
            {
                const auto& line = brep_.line( id );
                const auto& mesh = line.mesh();
                for ( const auto& tuple : tuples )
                {
                    Vertices segments;
                    // Walks the edges at the first vertex and keeps those whose other end is the
                    // second. An edge already listed is not added twice.
                    for ( const auto& around :
                        mesh.edges_around_vertex( tuple[0] ) )
                    {
                        if ( mesh.edge_vertex( around.opposite() ) == tuple[1]
                            && std::find( segments.begin(), segments.end(),
                                   around.edge_id )
                                == segments.end() )
                        {
                            segments.push_back( around.edge_id );
                        }
                    }
                    if ( !segments.empty() )
                    {
                        targets.push_back( { &line, std::move( segments ) } );
                    }
                }
            }
            return targets;
        }

        // The model and its builder are borrowed for the modifier's lifetime.
        BRep& brep_;
        BRepBuilder& builder_;
        // Per-block split state and per-surface incidence, keyed by component id, kept until
        // clean.
        absl::flat_hash_map< uuid, std::unique_ptr< BlockState > > blocks_;
        absl::flat_hash_map< uuid, std::unique_ptr< detail::VertexIncidence > >
            surfaces_;
    };

    BRepGeometricModifier::BRepGeometricModifier(
        BRep& brep, BRepBuilder& builder )
        : impl_( std::make_unique< Impl >( brep, builder ) )
    {
    }

    // Defaulted here, where Impl is complete, because unique_ptr needs a complete type to destroy
    // it.
    BRepGeometricModifier::BRepGeometricModifier(
        BRepGeometricModifier&& ) noexcept = default;
    BRepGeometricModifier& BRepGeometricModifier::operator=(
        BRepGeometricModifier&& ) noexcept = default;
    BRepGeometricModifier::~BRepGeometricModifier() = default;

    // The public methods below only forward to the implementation.
    bool BRepGeometricModifier::is_tetrahedron_active(
        const Block3D& block, index_t tetrahedron ) const
    {
        return impl_->is_tetrahedron_active( block, tetrahedron );
    }

    BRepGeometricModifier::SplitRecord BRepGeometricModifier::split_edge(
        const Block3D& block, const PolyhedronFacetEdge& edge,
        const Point< 3 >& point )
    {
        return impl_->split_edge( block, edge, point );
    }

    BRepGeometricModifier::SplitRecord BRepGeometricModifier::split_facet(
        const Block3D& block, const PolyhedronFacet& facet,
        const Point< 3 >& point )
    {
        return impl_->split_facet( block, facet, point );
    }

    BRepGeometricModifier::SplitRecord BRepGeometricModifier::split_tetrahedron(
        const Block3D& block, index_t tetrahedron, const Point< 3 >& point )
    {
        return impl_->split_tetrahedron( block, tetrahedron, point );
    }

    void BRepGeometricModifier::clean()
    {
        impl_->clean();
    }
} // namespace quarn
