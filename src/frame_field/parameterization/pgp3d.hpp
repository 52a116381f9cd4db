#pragma once

#include <vector>

#include <corvane/geometry/point.hpp>
#include <quarn/numerics/core/linear_solver.hpp>

#include "frame_field_parameterization_impl.hpp"

namespace quarn
{
    // One run of the periodic global parameterization: each vertex and frame
    // axis gets a unit complex number e^(2 pi i u), u the coordinate along
    // that axis, tied to its neighbours' by the expected change along each
    // edge. Solving for the complex numbers rather than for u lets every
    // coordinate jump by integers across the solid, which is what makes the
    // result seamless for hexahedra.
    class detail::FrameFieldParameterizationImpl::PGP3D
    {
    public:
        // Sizes the arrays and the solver; the frames must already be scaled
        // by the inverse metric.
        explicit PGP3D( FrameFieldParameterizationImpl& impl );

        // Expected change of each coordinate along each edge, in the axes of
        // the edge's first vertex.
        void compute_edge_displacements();

        // Coordinates along axes close to a surface normal, and all three at
        // corners, are pinned to the integer 0.
        void lock_boundary_aligned_axes();
        void lock_corners();

        void assemble();
        void solve();

        // Reads each vertex's coordinates back from the complex unknowns.
        void save_vertex_parameters();

        // Marks the facets around which the frames or the integer jumps do
        // not close up; earlier marks are kept.
        void mark_singular_facets();

        // Stores the corners of every tetrahedron with no singular facet.
        void save_corners();

        // The integer translation that carries b's coordinates, matched into
        // a's axes, next to a's.
        [[nodiscard]] Point< 3 > edge_jump( index_t a, index_t b ) const;

    private:
        void lock_axis( index_t vertex, local_index_t axis );

        // The six rows of one edge, in row order.
        void add_edge_rows( index_t edge,
            std::vector< LinearSolver::Coefficient >& coefficients ) const;

        [[nodiscard]] bool is_facet_regular(
            const PolyhedronFacetVertices& vertices ) const;

        [[nodiscard]] bool has_singular_facet( index_t tetrahedron ) const;

        [[nodiscard]] TetrahedronCorners tetrahedron_corners(
            index_t tetrahedron ) const;

        FrameFieldParameterizationImpl& impl_;
        FrameField& frame_field_;
        const BRep& brep_;
        const TetrahedralSolid< 3 >& solid_;
        std::vector< Point< 3 > > vertex_parameters_;
        std::vector< Point< 3 > > edge_displacements_;
        LinearSolver solver_;
    };
} // namespace quarn
