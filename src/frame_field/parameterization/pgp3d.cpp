/*
 * Builds and solves the periodic parameterization system, then turns its solution into
 * coordinates, singular facet marks and tetrahedron corners. compute_edge_displacements fills
 * edge_displacements_, and lock_axis pins unknowns chosen from the BRep's surfaces and corners.
 * assemble writes six rows per edge from the displacements and the frame matchings, and solve runs
 * conjugate gradients on six unknowns per vertex. save_vertex_parameters recovers each coordinate
 * from its complex pair; edge_jump, is_facet_regular and tetrahedron_corners read those
 * coordinates, so they need the solve first. Parallel loops fill local vectors, and the shared
 * attributes are written afterwards on the calling thread.
 */
#include "pgp3d.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <optional>

#include <corvane/basic/parallel_for.hpp>
#include <corvane/geometry/frame_transform.hpp>
#include <quarn/numerics/core/linear_solver_settings.hpp>

#include "coefficient_blocks.hpp"
#include "singular_facets.hpp"

namespace quarn
{
    namespace
    {
        // Unknowns per vertex and rows per edge: a real and an imaginary
        // part for each of the three axes.
        constexpr index_t NB_COMPLEX_PARTS = 6;
        // Six per axis: two rows of three.
        constexpr std::size_t COEFFICIENTS_PER_EDGE = 18;
        constexpr double TWO_PI = 2.0 * std::numbers::pi;
        // cos 22.5°: an axis closer than this to a surface normal crosses
        // the surface and gets an integer coordinate on it.
        constexpr double BOUNDARY_ALIGNMENT_COSINE = 0.9238795325112867;
        // This is the largest closure component, per axis, that is_facet_regular still counts as
        // closed.
        constexpr double CLOSURE_TOLERANCE = 1e-6;
        // Edges assembled by one task; fixed so that the order of the
        // coefficients does not depend on the thread count.
        constexpr index_t EDGES_PER_ASSEMBLY_BLOCK = 4096;

        // The system is six coupled copies of a connection Laplacian over the
        // solid's edges, anchored at the locked unknowns. Jacobi-
        // preconditioned conjugate gradients need 225 iterations at 170 000
        // tetrahedra of a cylinder; the vertex multigrid
        // (set_linear_solver_vertex_blocks with pairs) needs 18 but its set-up
        // made it 20 % slower there, so Jacobi stays until meshes are larger.
        internal::LinearSolverSettings solver_settings()
        {
            internal::LinearSolverSettings settings;
            settings.method = internal::LinearSolverMethod::conjugate_gradient;
            settings.multigrid_min_unknowns = NO_ID;
            return settings;
        }

        // Unknown layout: for vertex v and axis k, the real part sits at 6v + 2k and the imaginary
        // part right after it. Vertex 3, axis 2 gives 22 and 23.
        index_t real_unknown( index_t vertex, local_index_t axis )
        {
            return NB_COMPLEX_PARTS * vertex + 2 * index_t { axis };
        }

        // Edge jumps should be near whole numbers, and rounding them gives facet closure and
        // tetrahedron corners whole-number translations.
        Point< 3 > rounded( const Point< 3 >& point )
        {
            Point< 3 > result;
            for ( local_index_t axis = 0; axis < 3; ++axis )
            {
                // Half away from zero.
                result.set_value( axis, std::round( point.value( axis ) ) );
            }
            return result;
        }
    } // namespace

    detail::FrameFieldParameterizationImpl::PGP3D::PGP3D(
        FrameFieldParameterizationImpl& impl )
        : impl_( impl )
        , frame_field_( impl.frame_field_ )
        , brep_( impl.brep_ )
        , solid_( impl.solid_ )
        , vertex_parameters_( solid_.nb_vertices() )
        , edge_displacements_( solid_.edges().nb_edges() )
        , solver_( NB_COMPLEX_PARTS * solid_.nb_vertices() )
    {
        internal::set_linear_solver_settings( solver_, solver_settings() );
    }

    void
    detail::FrameFieldParameterizationImpl::PGP3D::compute_edge_displacements()
    {
        const auto& edges = solid_.edges();
        // Each task writes only its own edge's slot, so the loop needs no locking.
        parallel_for( edges.nb_edges(),
            [&]( index_t edge )
            {
                const auto& [a, b] = edges.edge_vertices( edge );
                const auto& frame_a = frame_field_.frame( a );
                const auto& frame_b = frame_field_.frame( b );
                const FrameTransform< 3 > transform { frame_a, frame_b };
                const Vector< 3 > edge_vector { solid_.point( a ),
                    solid_.point( b ) };
                // The edge projected on the mean of the matched axes.
                const auto axes_sum = frame_a + transform.apply( frame_b );
                // transform matches b's frame into a's axes, so the result is expressed in a's
                // axes. Halving the sum of the two frames gives their mean.
                edge_displacements_[edge] = ( axes_sum * edge_vector ) / 2.;
            } );
    }

    // A locked pair is fixed at 1 + 0i, whose angle is 0, which makes the coordinate the integer
    // 0. Locking a vertex again, as happens to a corner that also lies on surfaces, only sets the
    // same values.
    void detail::FrameFieldParameterizationImpl::PGP3D::lock_axis(
        index_t vertex, local_index_t axis )
    {
        const auto real = real_unknown( vertex, axis );
        solver_.set_variable( real, 1.0 );
        solver_.set_variable( real + 1, 0.0 );
        solver_.lock_variable( real );
        solver_.lock_variable( real + 1 );
    }

    void
    detail::FrameFieldParameterizationImpl::PGP3D::lock_boundary_aligned_axes()
    {
        // A vertex shared by several surfaces is tested against each surface's normal, and any of
        // them can lock an axis.
        for ( const auto& surface : brep_.surfaces() )
        {
            const auto& mesh = surface.mesh();
            for ( index_t u = 0; u < mesh.nb_vertices(); ++u )
            {
                const auto normal = mesh.polygon_vertex_normal( u );
                if ( !normal )
                {
                    continue;
                }
                // From here on, the unique vertex index is used directly as the solid's and the
                // frame field's vertex index.
                const auto vertex
                    = brep_.unique_vertex( { surface.component_id(), u } );
                // A surface vertex of no unique vertex has no solid vertex.
                if ( vertex == NO_ID )
                {
                    continue;
                }
                const auto& frame = frame_field_.frame( vertex );
                for ( local_index_t axis = 0; axis < 3; ++axis )
                {
                    const auto direction = frame.direction( axis ).normalize();
                    // The absolute value accepts axes pointing either way. An axis 20° off the
                    // normal (cosine 0.94) is locked; one 30° off (cosine 0.87) is not.
                    if ( std::abs( direction.dot( *normal ) )
                        > BOUNDARY_ALIGNMENT_COSINE )
                    {
                        lock_axis( vertex, axis );
                    }
                }
            }
        }
    }

    void detail::FrameFieldParameterizationImpl::PGP3D::lock_corners()
    {
        for ( const auto& corner : brep_.corners() )
        {
            // A corner's mesh holds its single vertex at index 0.
            const auto vertex
                = brep_.unique_vertex( { corner.component_id(), 0 } );
            if ( vertex == NO_ID )
            {
                continue;
            }
            // Pinning all three axes puts the corner at the integer point (0, 0, 0) of its own
            // frame.
            for ( local_index_t axis = 0; axis < 3; ++axis )
            {
                lock_axis( vertex, axis );
            }
        }
    }

    void detail::FrameFieldParameterizationImpl::PGP3D::add_edge_rows(
        index_t edge,
        std::vector< LinearSolver::Coefficient >& coefficients ) const
    {
        const auto& [a, b] = solid_.edges().edge_vertices( edge );
        const FrameTransform< 3 > transform { frame_field_.frame( a ),
            frame_field_.frame( b ) };
        const auto& displacement = edge_displacements_[edge];
        for ( local_index_t axis = 0; axis < 3; ++axis )
        {
            // e^(i theta) z(a, axis) = z(b, matched axis), conjugated when
            // the matched axis points the other way.
            const auto theta = TWO_PI * displacement.value( axis );
            const auto cos_theta = std::cos( theta );
            const auto sin_theta = std::sin( theta );
            const auto matched = transform.direction( axis );
            const auto orientation
                = static_cast< double >( transform.orientation( matched ) );
            const auto row = NB_COMPLEX_PARTS * edge + 2 * index_t { axis };
            const auto column_a = real_unknown( a, axis );
            const auto column_b = real_unknown( b, matched );
            // Rows 6e + 2k and 6e + 2k + 1 hold the real and imaginary parts of e^(i theta) z_a -
            // z_b, with z_b's imaginary part negated when orientation is -1. For a displacement of
            // 0.25, theta is pi/2, cos is 0 and sin is 1, so the rows read -Im z_a - Re z_b = 0
            // and Re z_a - orientation Im z_b = 0.
            coefficients.push_back( { row, column_a, cos_theta } );
            coefficients.push_back( { row, column_a + 1, -sin_theta } );
            coefficients.push_back( { row, column_b, -1.0 } );
            coefficients.push_back( { row + 1, column_a, sin_theta } );
            coefficients.push_back( { row + 1, column_a + 1, cos_theta } );
            coefficients.push_back( { row + 1, column_b + 1, -orientation } );
        }
    }

    void detail::FrameFieldParameterizationImpl::PGP3D::assemble()
    {
        const auto nb_edges = solid_.edges().nb_edges();
        solver_.create_system( NB_COMPLEX_PARTS * nb_edges );
        // Each edge adds exactly 18 coefficients (three axes of six), which sizes each block's
        // reservation exactly.
        add_rows_in_blocks( solver_, nb_edges, EDGES_PER_ASSEMBLY_BLOCK,
            COEFFICIENTS_PER_EDGE,
            [this]( index_t edge,
                std::vector< LinearSolver::Coefficient >& coefficients )
            { add_edge_rows( edge, coefficients ); } );
    }

    void detail::FrameFieldParameterizationImpl::PGP3D::solve()
    {
        // Uses the settings from the constructor and the values and locks set by lock_axis.
        solver_.solve();
    }

    void detail::FrameFieldParameterizationImpl::PGP3D::save_vertex_parameters()
    {
        for ( index_t vertex = 0; vertex < solid_.nb_vertices(); ++vertex )
        {
            auto& parameters = vertex_parameters_[vertex];
            for ( local_index_t axis = 0; axis < 3; ++axis )
            {
                const auto real = real_unknown( vertex, axis );
                // A locked coordinate is the integer 0 by construction.
                if ( solver_.is_variable_locked( real ) )
                {
                    continue;
                }
                // atan2 returns an angle in (-pi, pi], so each coordinate lies in (-0.5, 0.5]. For
                // example, z = (0, 1) gives pi/2 and so 0.25. Only the fractional part comes back
                // here; whole steps are recovered by edge_jump.
                parameters.set_value( axis,
                    std::atan2(
                        solver_.variable( real + 1 ), solver_.variable( real ) )
                        / TWO_PI );
            }
        }
    }

    Point< 3 > detail::FrameFieldParameterizationImpl::PGP3D::edge_jump(
        index_t a, index_t b ) const
    {
        const auto& edges = solid_.edges();
        const FrameTransform< 3 > transform { frame_field_.frame( a ),
            frame_field_.frame( b ) };
        // a and b must be the two ends of an edge of the solid.
        const auto edge = edges.edge_from_vertices( { a, b } ).value();
        // A displacement stored from b is in b's axes: matched into a's
        // before it is reversed.
        const auto displacement = edges.edge_vertices( edge )[0] == a
            ? edge_displacements_[edge]
            : -transform.apply( edge_displacements_[edge] );
        // With matching axes, a coordinate of 0.4 at a, 0.1 at b and a displacement of 0.7 give
        // 0.4 - 0.1 + 0.7 = 1, meaning b sits one whole step further along. The sum is near an
        // integer because the solve makes b's coordinate close to a's plus the displacement,
        // modulo 1.
        return rounded( vertex_parameters_[a]
            - transform.apply( vertex_parameters_[b] ) + displacement );
    }

    bool detail::FrameFieldParameterizationImpl::PGP3D::is_facet_regular(
        const PolyhedronFacetVertices& vertices ) const
    {
        // The jumps are compared only once the frame matchings close up around the facet.
        if ( !frames_match_around_facet( frame_field_, vertices ) )
        {
            return false;
        }
        // Then the integer jumps must add up around it.
        const auto p0 = vertices[0];
        const auto p1 = vertices[1];
        const auto p2 = vertices[2];
        const FrameTransform< 3 > transform_01 { frame_field_.frame( p0 ),
            frame_field_.frame( p1 ) };
        // Going from p0 to p1 and then from p1 to p2, carried into p0's axes, must equal going
        // from p0 to p2 directly. Jumps of 1 and 0 on the first two edges against 0 on the direct
        // edge leave a closure of 1, so the facet is singular.
        const auto closure = edge_jump( p0, p1 )
            + transform_01.apply( edge_jump( p1, p2 ) ) - edge_jump( p0, p2 );
        for ( local_index_t axis = 0; axis < 3; ++axis )
        {
            if ( std::abs( closure.value( axis ) ) > CLOSURE_TOLERANCE )
            {
                return false;
            }
        }
        return true;
    }

    void detail::FrameFieldParameterizationImpl::PGP3D::mark_singular_facets()
    {
        const auto& facets = solid_.facets();
        const auto nb_facets = facets.nb_facets();
        // Bytes are used instead of std::vector<bool>, whose packed bits would make concurrent
        // writes to neighbouring facets race.
        std::vector< std::uint8_t > singular( nb_facets, 0 );
        parallel_for( nb_facets,
            [&]( index_t facet )
            {
                singular[facet]
                    = is_facet_regular( facets.facet_vertices( facet ) ) ? 0
                                                                         : 1;
            } );
        // The attribute is only written from the calling thread.
        auto& singularities = *impl_.singularities_;
        for ( index_t facet = 0; facet < nb_facets; ++facet )
        {
            if ( singular[facet] != 0 )
            {
                // Marks are only ever set to true here, so a facet already marked stays marked.
                singularities.set_value( facet, true );
            }
        }
    }

    bool detail::FrameFieldParameterizationImpl::PGP3D::has_singular_facet(
        index_t tetrahedron ) const
    {
        return detail::touches_singular_facet(
            solid_, *impl_.singularities_, tetrahedron );
    }

    TetrahedronCorners
    detail::FrameFieldParameterizationImpl::PGP3D::tetrahedron_corners(
        index_t tetrahedron ) const
    {
        const auto q0 = solid_.polyhedron_vertex( { tetrahedron, 0 } );
        const auto& frame_0 = frame_field_.frame( q0 );
        TetrahedronCorners corners;
        // All four corners are expressed in q0's axes, with q0's own coordinates first. Each other
        // vertex is matched into q0's axes and shifted by its integer jump. With q0 at 0.4, qi at
        // 0.1 and a jump of 1, the corner is 1.1, which continues q0's chart across the edge.
        corners[0] = vertex_parameters_[q0];
        for ( local_index_t i = 1; i < 4; ++i )
        {
            const auto qi = solid_.polyhedron_vertex( { tetrahedron, i } );
            const FrameTransform< 3 > transform { frame_0,
                frame_field_.frame( qi ) };
            corners[i] = transform.apply( vertex_parameters_[qi] )
                + edge_jump( q0, qi );
        }
        return corners;
    }

    void detail::FrameFieldParameterizationImpl::PGP3D::save_corners()
    {
        const auto nb_tetrahedra = solid_.nb_polyhedra();
        // Filled in parallel, one slot per tetrahedron, then copied out serially below.
        std::vector< std::optional< TetrahedronCorners > > computed(
            nb_tetrahedra );
        parallel_for( nb_tetrahedra,
            [&]( index_t tetrahedron )
            {
                // has_singular_facet reads the facet marks, so mark_singular_facets must have run
                // first.
                if ( !has_singular_facet( tetrahedron ) )
                {
                    computed[tetrahedron] = tetrahedron_corners( tetrahedron );
                }
            } );
        // The attribute is only written from the calling thread; the
        // corners of a tetrahedron on a singular facet are left as they are.
        auto& corners = *impl_.corners_;
        for ( index_t tetrahedron = 0; tetrahedron < nb_tetrahedra;
              ++tetrahedron )
        {
            if ( computed[tetrahedron] )
            {
                corners.set_value( tetrahedron, *computed[tetrahedron] );
            }
        }
    }
} // namespace quarn
