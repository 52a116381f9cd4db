#pragma once

#include <memory>

#include <corvane/basic/common.hpp>
#include <corvane/geometry/frame.hpp>
#include <corvane/mesh/tetrahedral_solid.hpp>
#include <quarn/numerics/frame_field/block_element.hpp>

namespace quarn
{
    class BRep;
    template < index_t dimension >
    class Metric;

    // One orthonormal frame per vertex of a tetrahedral solid merged from
    // every block of a model. Solid vertex i is the model's unique vertex i,
    // and the solid's tetrahedra are the blocks' tetrahedra, block after
    // block, each in its own index order.
    //
    // Construction conditions the block meshes of the caller's model in
    // place first: tetrahedra with an edge between two corners, a facet on
    // three line vertices or four vertices on surfaces are split, since a
    // frame cannot align with all of those constraints at once. The model
    // must outlive the frame field.
    class FrameField
    {
    public:
        // Every block must be meshed with at least one tetrahedron in a
        // TetrahedralSolid; otherwise a CorvaneException is raised before
        // the model is touched.
        explicit FrameField( BRep& brep );
        FrameField( FrameField&& other ) noexcept;
        FrameField( const FrameField& ) = delete;
        FrameField& operator=( const FrameField& ) = delete;
        FrameField& operator=( FrameField&& ) = delete;
        ~FrameField();

        [[nodiscard]] const TetrahedralSolid< 3 >& solid() const;
        [[nodiscard]] const BRep& brep() const;

        [[nodiscard]] const Frame< 3 >& frame( index_t vertex ) const;
        // Distinct vertices may be set from several threads at once.
        void set_frame( index_t vertex, Frame< 3 > frame );

        [[nodiscard]] const BlockElement& block_element(
            index_t tetrahedron ) const;

        // Each operation first brings every direction to unit length, so
        // the result does not depend on the lengths left by the previous
        // one. A direction not longer than 1e-30 raises the Point division
        // error, rethrown after the parallel loop.
        void normalize();
        // Directions scaled by the metric's length at the vertex along them.
        void apply_metric( const Metric< 3 >& metric );
        // Directions scaled by the inverse of that length.
        void apply_inverse_metric( const Metric< 3 >& metric );

    private:
        class Impl;
        std::unique_ptr< Impl > impl_;
    };
} // namespace quarn
