#pragma once

#include <memory>
#include <vector>

#include <corvane/basic/common.hpp>
#include <corvane/basic/uuid.hpp>
#include <corvane/geometry/point.hpp>
#include <corvane/mesh/mesh_element.hpp>
#include <corvane/model/block.hpp>

namespace quarn
{
    class BRep;
    class BRepBuilder;

    // Splits tetrahedra of a model's blocks at given points while keeping the
    // model whole: the new vertex gets a unique vertex and a vertex in every
    // block, surface and line mesh that holds the split edge or facet, and
    // their elements on it are split too.
    //
    // Split tetrahedra are not removed at once: they turn inactive and stay
    // at their index, and their parts are appended to the block mesh, so that
    // a caller walking a block by index meets every new tetrahedron after the
    // old ones. Active tetrahedra keep correct facet adjacencies between
    // splits and every vertex is associated with an active tetrahedron, so
    // the mesh's queries around vertices see active tetrahedra only. `clean`
    // finally deletes the inactive ones.
    //
    // Children keep the vertex order of their parent with one vertex replaced
    // by the new one, so they keep its orientation when the point lies inside
    // the split edge, facet or tetrahedron. Surface triangles and line
    // segments are split the same way: one part keeps the element's index,
    // the others are appended.
    //
    // Between construction and `clean`, the modifier must be the only one to
    // change the block, surface and line meshes.
    class BRepGeometricModifier
    {
    public:
        // What a split changed in one component mesh.
        struct ComponentSplit
        {
            uuid component;
            // The new vertex in this component's mesh.
            index_t vertex { NO_ID };
            // Blocks: the tetrahedra made inactive. Surfaces and lines: the
            // polygons and edges that kept their index as one of the parts.
            std::vector< index_t > split_elements;
            // The parts appended to the mesh.
            std::vector< index_t > created_elements;
        };

        // What one split changed in the model; a component whose mesh holds
        // the split element twice (duplicated vertices along a cut) has one
        // entry per copy.
        struct SplitRecord
        {
            index_t unique_vertex { NO_ID };
            std::vector< ComponentSplit > blocks;
            std::vector< ComponentSplit > surfaces;
            std::vector< ComponentSplit > lines;
        };

        BRepGeometricModifier( BRep& brep, BRepBuilder& builder );
        BRepGeometricModifier( BRepGeometricModifier&& ) noexcept;
        BRepGeometricModifier& operator=( BRepGeometricModifier&& ) noexcept;
        BRepGeometricModifier( const BRepGeometricModifier& ) = delete;
        BRepGeometricModifier& operator=( const BRepGeometricModifier& )
            = delete;
        ~BRepGeometricModifier();

        // False for a tetrahedron split since the last `clean` (and for an
        // index past the block's tetrahedra).
        [[nodiscard]] bool is_tetrahedron_active(
            const Block3D& block, index_t tetrahedron ) const;

        // Splits every active tetrahedron around the edge in two, in this
        // block and in every block sharing the edge through unique vertices,
        // and the edge in every surface and line holding it.
        SplitRecord split_edge( const Block3D& block,
            const PolyhedronFacetEdge& edge, const Point< 3 >& point );

        // Splits the tetrahedra on both sides of the facet in three each
        // (across blocks too) and the surface triangles on it.
        SplitRecord split_facet( const Block3D& block,
            const PolyhedronFacet& facet, const Point< 3 >& point );

        // Splits one tetrahedron in four.
        SplitRecord split_tetrahedron( const Block3D& block,
            index_t tetrahedron, const Point< 3 >& point );

        // Deletes the inactive tetrahedra from every block mesh; indices are
        // compacted, vertices are kept.
        void clean();

    private:
        class Impl;
        std::unique_ptr< Impl > impl_;
    };
} // namespace quarn
