/*
 * Provides the public entry points that turn a computation grid's node values into meshes:
 * triangulated surfaces in 3D and edged curves in 2D, for one isovalue or many. Each builds a
 * GridIsoElements scan, whose constructor throws when the grid has no node values. The scan's
 * element blocks go to create_vertices, which merges vertices with equal keys into shared mesh
 * vertices before any element is created. For several isovalues the scan, and so the copy of the
 * node values, is built once and reused.
 */
#include <quarn/numerics/scalar_function/isosurface_extraction.hpp>

#include <array>
#include <string_view>

#include <absl/container/flat_hash_map.h>

#include <corvane/mesh/edged_curve_builder.hpp>
#include <corvane/mesh/triangulated_surface_builder.hpp>

#include "grid_iso_elements.hpp"

namespace quarn
{
    namespace
    {
        using internal::IsoVertex;
        using internal::IsoVertexKey;

        template < index_t dimension >
        using IsoBlocks = std::vector< std::vector< IsoVertex< dimension > > >;

        // Creates the mesh's vertices, numbered by first use in block order
        // (the map only answers lookups, so its own order never shows), and
        // returns the elements in their vertex numbers.
        template < index_t dimension, typename Builder >
        std::vector< std::array< index_t, dimension > > create_vertices(
            const IsoBlocks< dimension >& blocks, Builder& builder )
        {
            std::vector< Point< dimension > > points;
            std::vector< std::array< index_t, dimension > > elements;
            // try_emplace inserts only on a key's first use, and the value it stores is the next
            // free number. Elements keyed A, B, C then B, C, D become {0, 1, 2} and {1, 2, 3}.
            absl::flat_hash_map< IsoVertexKey, index_t > vertex_of_key;
            for ( const auto& block : blocks )
            {
                for ( std::size_t first = 0; first < block.size();
                      first += dimension )
                {
                    auto& element = elements.emplace_back();
                    for ( local_index_t v = 0; v < dimension; ++v )
                    {
                        const auto& vertex = block[first + v];
                        const auto [found, inserted]
                            = vertex_of_key.try_emplace( vertex.key,
                                static_cast< index_t >( points.size() ) );
                        if ( inserted )
                        {
                            points.push_back( vertex.point );
                        }
                        element[v] = found->second;
                    }
                }
            }
            // Vertices are created only after every element has been read, because their count is
            // known only then. Empty blocks give a mesh with no vertices.
            builder.create_vertices( static_cast< index_t >( points.size() ) );
            for ( index_t vertex = 0; vertex < points.size(); ++vertex )
            {
                builder.set_point( vertex, points[vertex] );
            }
            return elements;
        }

        std::unique_ptr< TriangulatedSurface< 3 > > surface_from(
            const IsoBlocks< 3 >& blocks )
        {
            auto surface = TriangulatedSurface< 3 >::create();
            auto builder = TriangulatedSurfaceBuilder< 3 >::create( *surface );
            for ( const auto& triangle : create_vertices( blocks, *builder ) )
            {
                builder->create_triangle( triangle );
            }
            // Called once after all triangles exist. Triangles meeting at merged vertices share
            // vertex indices.
            builder->compute_polygon_adjacencies();
            return surface;
        }

        std::unique_ptr< EdgedCurve< 2 > > curve_from(
            const IsoBlocks< 2 >& blocks )
        {
            auto curve = EdgedCurve< 2 >::create();
            auto builder = EdgedCurveBuilder< 2 >::create( *curve );
            for ( const auto& edge : create_vertices( blocks, *builder ) )
            {
                // Each edge connects the two merged vertex numbers of one segment element.
                builder->create_edge( edge[0], edge[1] );
            }
            return curve;
        }

        template < index_t dimension, typename MeshFrom >
        auto extract_all( const ComputationGrid< dimension >& grid,
            std::span< const double > isovalues, std::string_view operation,
            const MeshFrom& mesh_from )
        {
            const internal::GridIsoElements< dimension > scan { grid,
                operation };
            // decltype does not evaluate its operand, so no scan runs here; it only names the mesh
            // pointer type.
            std::vector< decltype( mesh_from( scan.elements( 0. ) ) ) > meshes;
            meshes.reserve( isovalues.size() );
            for ( const auto isovalue : isovalues )
            {
                // Results keep the order of isovalues, one mesh per value.
                meshes.push_back( mesh_from( scan.elements( isovalue ) ) );
            }
            return meshes;
        }
    } // namespace

    // The scan is built here, so it throws for a grid without node values, naming this function.
    std::unique_ptr< TriangulatedSurface< 3 > > extract_isosurface(
        const ComputationGrid< 3 >& grid, double isovalue )
    {
        const internal::GridIsoElements< 3 > scan { grid,
            "extract_isosurface" };
        return surface_from( scan.elements( isovalue ) );
    }

    std::vector< std::unique_ptr< TriangulatedSurface< 3 > > >
    extract_isosurfaces(
        const ComputationGrid< 3 >& grid, std::span< const double > isovalues )
    {
        // An empty span still constructs the scan, so missing node values throw even when no mesh
        // is asked for.
        return extract_all(
            grid, isovalues, "extract_isosurfaces", surface_from );
    }

    std::unique_ptr< EdgedCurve< 2 > > extract_isoline(
        const ComputationGrid< 2 >& grid, double isovalue )
    {
        const internal::GridIsoElements< 2 > scan { grid, "extract_isoline" };
        return curve_from( scan.elements( isovalue ) );
    }

    std::vector< std::unique_ptr< EdgedCurve< 2 > > > extract_isolines(
        const ComputationGrid< 2 >& grid, std::span< const double > isovalues )
    {
        return extract_all( grid, isovalues, "extract_isolines", curve_from );
    }
} // namespace quarn
