#include "scale_correction.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include <corvane/basic/parallel_for.hpp>
#include <corvane/geometry/frame_transform.hpp>
#include <corvane/geometry/vector.hpp>
#include <corvane/mesh/tetrahedral_solid.hpp>
#include <quarn/numerics/core/linear_solver.hpp>
#include <quarn/numerics/core/linear_solver_settings.hpp>

#include "coefficient_blocks.hpp"
#include "singular_facets.hpp"

namespace quarn::detail
{
    namespace
    {
        // Weight of the rows tying each axis's stretch to its neighbours'.
        // The closure rows only fix how the stretch varies across each
        // axis, not along it; these rows decide the rest and keep the
        // stretch smooth without flattening a logarithm of the radius,
        // which is harmonic.
        constexpr double SMOOTHNESS_WEIGHT { 0.1 };
        // Weight of the rows pulling each stretch towards none: they set the
        // overall level and keep the stretch from growing where closing the
        // loops is not worth it. Both weights were chosen on cylinders and a
        // plate with a hole (0.3 and 0.01 covered 6 points less of the
        // coarser cylinder with hexahedra, 0.1 and 0.3 covered 9 less).
        constexpr double DAMPING_WEIGHT { 0.03 };
        // Displacements whose closure is below this everywhere are taken as
        // closing already: nothing is solved and nothing stretched.
        constexpr double CLOSED_LOOP_TOLERANCE { 1e-9 };
        // Facets and edges assembled by one task.
        constexpr index_t ITEMS_PER_BLOCK { 4096 };
        // Nine per facet (three axes of three corners), six per edge.
        constexpr std::size_t COEFFICIENTS_PER_ITEM { 9 };

        // The stretch is clamped and only needs to be about right: on a
        // cylinder of 170 000 tetrahedra a tolerance of 1e-5 gave the same
        // singular facets as 1e-10 in half the iterations, and Jacobi-
        // preconditioned gradients beat the vertex multigrid, whose set-up
        // costs more than its fewer iterations save.
        internal::LinearSolverSettings solver_settings()
        {
            internal::LinearSolverSettings settings;
            settings.method = internal::LinearSolverMethod::conjugate_gradient;
            settings.multigrid_min_unknowns = NO_ID;
            settings.cg_tolerance = 1e-5;
            return settings;
        }

        index_t unknown( index_t vertex, local_index_t axis )
        {
            return 3 * vertex + axis;
        }

        // The closure rows of one facet, one per axis of its first vertex,
        // and their right-hand sides (the closure without stretch).
        //
        // With g_i the matched axis at corner p_i (length 1 / size) and x_i
        // its point, the displacements around the loop add up to
        //   C = sum_i w_i c_i,  c_i = g_i . (x_(i+1) - x_(i+2)) / 2,
        // w_i = exp(-s_i) being the inverse stretch of that axis. Divided by
        // the mean of the w_i and linearised in the s_i:
        //   C(s) = C0 - sum_i (c_i - C0 / 3) s_i,  C0 = sum_i c_i.
        void add_facet_rows( const FrameField& frame_field,
            const PolyhedronFacetVertices& vertices, index_t first_row,
            std::vector< LinearSolver::Coefficient >& coefficients,
            std::array< double, 3 >& closures )
        {
            const auto& solid = frame_field.solid();
            const auto& frame_0 = frame_field.frame( vertices[0] );
            const FrameTransform< 3 > to_1 { frame_0,
                frame_field.frame( vertices[1] ) };
            const FrameTransform< 3 > to_2 { frame_0,
                frame_field.frame( vertices[2] ) };
            const std::array< Point< 3 >, 3 > points { solid.point(
                                                           vertices[0] ),
                solid.point( vertices[1] ), solid.point( vertices[2] ) };
            for ( local_index_t axis = 0; axis < 3; ++axis )
            {
                const std::array< local_index_t, 3 > axes { axis,
                    to_1.direction( axis ), to_2.direction( axis ) };
                const std::array< double, 3 > signs { 1.,
                    static_cast< double >( to_1.orientation( axes[1] ) ),
                    static_cast< double >( to_2.orientation( axes[2] ) ) };
                std::array< double, 3 > terms;
                double closure { 0 };
                for ( std::size_t i = 0; i < 3; ++i )
                {
                    const Vector< 3 > across { points[( i + 2 ) % 3],
                        points[( i + 1 ) % 3] };
                    terms[i] = signs[i]
                        * frame_field.frame( vertices[i] )
                              .direction( axes[i] )
                              .dot( across )
                        / 2.;
                    closure += terms[i];
                }
                const auto row = first_row + axis;
                for ( std::size_t i = 0; i < 3; ++i )
                {
                    coefficients.push_back( { row,
                        unknown( vertices[i], axes[i] ),
                        terms[i] - closure / 3. } );
                }
                closures[axis] = closure;
            }
        }

        // Rows tying each axis of an edge's first vertex to the matched
        // axis of its second.
        void add_edge_rows( const FrameField& frame_field, index_t edge,
            index_t first_row,
            std::vector< LinearSolver::Coefficient >& coefficients )
        {
            const auto& [a, b] = frame_field.solid().edges().edge_vertices( edge );
            const FrameTransform< 3 > transform { frame_field.frame( a ),
                frame_field.frame( b ) };
            for ( local_index_t axis = 0; axis < 3; ++axis )
            {
                const auto row = first_row + axis;
                coefficients.push_back(
                    { row, unknown( a, axis ), SMOOTHNESS_WEIGHT } );
                coefficients.push_back( { row,
                    unknown( b, transform.direction( axis ) ),
                    -SMOOTHNESS_WEIGHT } );
            }
        }
    } // namespace

    AxisScales compute_scale_correction( const FrameField& frame_field )
    {
        const auto& solid = frame_field.solid();
        const auto& facets = solid.facets();
        const auto nb_vertices = solid.nb_vertices();
        const auto nb_facets = facets.nb_facets();
        const auto nb_edges = solid.edges().nb_edges();
        AxisScales scales( nb_vertices, { 1., 1., 1. } );

        // Rows: 3 per facet (empty for facets around a frame singularity),
        // then 3 per edge, then 3 per vertex.
        const auto first_edge_row = 3 * nb_facets;
        const auto first_vertex_row = first_edge_row + 3 * nb_edges;
        const auto nb_rows = first_vertex_row + 3 * nb_vertices;
        LinearSolver solver { 3 * nb_vertices };
        internal::set_linear_solver_settings( solver, solver_settings() );
        solver.create_system( nb_rows );
        std::vector< std::array< double, 3 > > closures(
            nb_facets, { 0., 0., 0. } );
        add_rows_in_blocks( solver, nb_facets + nb_edges, ITEMS_PER_BLOCK,
            COEFFICIENTS_PER_ITEM,
            [&]( index_t item,
                std::vector< LinearSolver::Coefficient >& coefficients )
            {
                if ( item >= nb_facets )
                {
                    const auto edge = item - nb_facets;
                    add_edge_rows( frame_field, edge,
                        first_edge_row + 3 * edge, coefficients );
                    return;
                }
                const auto vertices = facets.facet_vertices( item );
                if ( frames_match_around_facet( frame_field, vertices ) )
                {
                    add_facet_rows( frame_field, vertices, 3 * item,
                        coefficients, closures[item] );
                }
            } );
        double largest_closure { 0 };
        for ( const auto& closure : closures )
        {
            for ( const auto value : closure )
            {
                largest_closure = std::max( largest_closure, std::abs( value ) );
            }
        }
        if ( largest_closure <= CLOSED_LOOP_TOLERANCE )
        {
            return scales;
        }
        for ( index_t variable = 0; variable < 3 * nb_vertices; ++variable )
        {
            solver.add_coefficient(
                first_vertex_row + variable, variable, DAMPING_WEIGHT );
        }
        for ( index_t facet = 0; facet < nb_facets; ++facet )
        {
            for ( local_index_t axis = 0; axis < 3; ++axis )
            {
                if ( closures[facet][axis] != 0 )
                {
                    solver.add_rhs( 3 * facet + axis, closures[facet][axis] );
                }
            }
        }
        solver.solve();

        const auto min_log = std::log( MIN_SCALE_CORRECTION );
        const auto max_log = std::log( MAX_SCALE_CORRECTION );
        for ( index_t vertex = 0; vertex < nb_vertices; ++vertex )
        {
            for ( local_index_t axis = 0; axis < 3; ++axis )
            {
                scales[vertex][axis] = std::exp( std::clamp(
                    solver.variable( unknown( vertex, axis ) ), min_log,
                    max_log ) );
            }
        }
        return scales;
    }

    void apply_scale_correction(
        FrameField& frame_field, const AxisScales& scales )
    {
        parallel_for( frame_field.solid().nb_vertices(),
            [&]( index_t vertex )
            {
                auto frame = frame_field.frame( vertex );
                for ( local_index_t axis = 0; axis < 3; ++axis )
                {
                    frame.set_direction( axis,
                        frame.direction( axis ) / scales[vertex][axis] );
                }
                frame_field.set_frame( vertex, std::move( frame ) );
            } );
    }
} // namespace quarn::detail
