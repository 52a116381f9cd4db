#include <quarn/numerics/surface/lscm_parameterization.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>
#include <vector>

#include <corvane/basic/attribute.hpp>
#include <corvane/basic/corvane_exception.hpp>
#include <corvane/basic/logger.hpp>
#include <corvane/basic/parallel_for.hpp>
#include <corvane/basic/timer.hpp>
#include <corvane/geometry/point.hpp>
#include <corvane/geometry/vector.hpp>
#include <quarn/numerics/core/linear_solver.hpp>
#include <quarn/numerics/core/linear_solver_settings.hpp>
#include <quarn/numerics/surface/internal/lscm_solve.hpp>

#include "disk_topology.hpp"
#include "spatial_order.hpp"

namespace quarn
{
    namespace
    {
        constexpr std::string_view OPERATION = "compute_LSCM_parameterization";
        // Triangles assembled together by one task: fixed, so that the
        // coefficients come in the same order whatever the threads.
        constexpr index_t TRIANGLES_PER_BLOCK = 4096;
        constexpr index_t COEFFICIENTS_PER_TRIANGLE = 12;
        // Below this ratio of twice the area to the squared longest edge a
        // triangle has no usable shape and adds no rows.
        constexpr double DEGENERATE_SHAPE_RATIO = 1e-14;

        index_t u_variable( index_t vertex )
        {
            return 2 * vertex;
        }

        index_t v_variable( index_t vertex )
        {
            return 2 * vertex + 1;
        }

        using PinnedVertices = std::pair< index_t, index_t >;

        // Two boundary vertices far apart: repeated farthest-point sweeps
        // from the first boundary vertex, each tie going to the earlier
        // vertex of the loop, so the choice is reproducible.
        PinnedVertices farthest_boundary_pair(
            const TriangulatedSurface< 3 >& surface,
            const std::vector< index_t >& boundary )
        {
            const auto farthest_from = [&]( index_t origin )
            {
                const auto& from = surface.point( origin );
                index_t best { origin };
                double best_distance2 { -1 };
                for ( const auto vertex : boundary )
                {
                    const auto distance2
                        = Vector< 3 > { from, surface.point( vertex ) }
                              .length2();
                    if ( distance2 > best_distance2 )
                    {
                        best_distance2 = distance2;
                        best = vertex;
                    }
                }
                return std::pair { best, best_distance2 };
            };
            constexpr int MAX_SWEEPS = 4;
            PinnedVertices pins { boundary.front(),
                farthest_from( boundary.front() ).first };
            double pins_distance2 { -1 };
            for ( int sweep = 0; sweep < MAX_SWEEPS; ++sweep )
            {
                const auto [next, distance2] = farthest_from( pins.second );
                if ( distance2 <= pins_distance2 )
                {
                    break;
                }
                pins_distance2 = distance2;
                pins = { pins.second, next };
            }
            return pins;
        }

        // The two Cauchy-Riemann residual rows of one triangle, in a local
        // orthonormal frame where the triangle turns counterclockwise:
        // sqrt(area) * (du/dx - dv/dy) and sqrt(area) * (du/dy + dv/dx), as
        // rows 2 position and 2 position + 1, on the unknowns of the
        // vertices' spatial ranks.
        void add_triangle_rows( const TriangulatedSurface< 3 >& surface,
            index_t triangle, index_t position, bool reversed,
            const std::vector< index_t >& ranks,
            std::vector< LinearSolver::Coefficient >& coefficients )
        {
            std::array< index_t, 3 > vertices {};
            for ( local_index_t v = 0; v < 3; ++v )
            {
                vertices[v] = surface.polygon_vertex( { triangle, v } );
            }
            if ( reversed )
            {
                std::swap( vertices[1], vertices[2] );
            }
            const auto& p0 = surface.point( vertices[0] );
            const Vector< 3 > edge1 { p0, surface.point( vertices[1] ) };
            const Vector< 3 > edge2 { p0, surface.point( vertices[2] ) };
            const auto edge1_length = edge1.length();
            const auto twice_area = edge1.cross( edge2 ).length();
            const auto longest2 = std::max( { edge1.length2(), edge2.length2(),
                ( edge2 - edge1 ).length2() } );
            if ( !( twice_area > DEGENERATE_SHAPE_RATIO * longest2 ) )
            {
                return;
            }
            // Local frame: vertex 0 at the origin, vertex 1 on the x axis,
            // vertex 2 above it.
            const auto x1 = edge1_length;
            const auto x2 = edge1.dot( edge2 ) / edge1_length;
            const auto y2 = twice_area / edge1_length;
            // Opposite edge of each vertex, (a, b) = next-next minus next;
            // the gradient of its hat function is (-b, a) / (2 area).
            const std::array< std::array< double, 2 >, 3 > opposite {
                { { x2 - x1, y2 }, { -x2, -y2 }, { x1, 0. } }
            };
            // sqrt(area) / (2 area)
            const auto weight = 1. / std::sqrt( 2. * twice_area );
            const auto real_row = 2 * position;
            const auto imaginary_row = real_row + 1;
            for ( local_index_t v = 0; v < 3; ++v )
            {
                const auto a = weight * opposite[v][0];
                const auto b = weight * opposite[v][1];
                const auto u = u_variable( ranks[vertices[v]] );
                const auto w = v_variable( ranks[vertices[v]] );
                coefficients.push_back( { real_row, u, -b } );
                coefficients.push_back( { real_row, w, -a } );
                coefficients.push_back( { imaginary_row, u, a } );
                coefficients.push_back( { imaginary_row, w, -b } );
            }
        }

        // Triangles by the smallest spatial rank of their vertices (a
        // counting sort, ties in triangle order), so that consecutive rows
        // touch nearby unknowns.
        std::vector< index_t > triangle_order(
            const TriangulatedSurface< 3 >& surface,
            const std::vector< index_t >& ranks )
        {
            const auto nb_triangles = surface.nb_polygons();
            std::vector< index_t > keys( nb_triangles );
            std::vector< index_t > starts( ranks.size() + 1, 0 );
            for ( index_t triangle = 0; triangle < nb_triangles; ++triangle )
            {
                auto key = ranks[surface.polygon_vertex( { triangle, 0 } )];
                for ( local_index_t v = 1; v < 3; ++v )
                {
                    key = std::min(
                        key, ranks[surface.polygon_vertex( { triangle, v } )] );
                }
                keys[triangle] = key;
                starts[key + 1]++;
            }
            for ( std::size_t key = 1; key < starts.size(); ++key )
            {
                starts[key] += starts[key - 1];
            }
            std::vector< index_t > order( nb_triangles );
            for ( index_t triangle = 0; triangle < nb_triangles; ++triangle )
            {
                order[starts[keys[triangle]]++] = triangle;
            }
            return order;
        }

        void assemble( const TriangulatedSurface< 3 >& surface,
            const std::vector< std::uint8_t >& reversed,
            const std::vector< index_t >& ranks, LinearSolver& solver )
        {
            const auto order = triangle_order( surface, ranks );
            const auto nb_triangles = surface.nb_polygons();
            solver.create_system( 2 * nb_triangles );
            const auto nb_blocks = ( nb_triangles + TRIANGLES_PER_BLOCK - 1 )
                / TRIANGLES_PER_BLOCK;
            std::vector< std::vector< LinearSolver::Coefficient > > blocks(
                nb_blocks );
            parallel_for( nb_blocks,
                [&]( index_t block )
                {
                    const auto begin = block * TRIANGLES_PER_BLOCK;
                    const auto end
                        = std::min( begin + TRIANGLES_PER_BLOCK, nb_triangles );
                    auto& coefficients = blocks[block];
                    coefficients.reserve(
                        std::size_t { COEFFICIENTS_PER_TRIANGLE }
                        * ( end - begin ) );
                    for ( auto position = begin; position < end; ++position )
                    {
                        const auto triangle = order[position];
                        add_triangle_rows( surface, triangle, position,
                            reversed[triangle] != 0, ranks, coefficients );
                    }
                } );
            // Without a single row the solve would leave every free vertex
            // at the origin: a flattening in name only.
            if ( std::all_of( blocks.begin(), blocks.end(),
                     []( const auto& block ) { return block.empty(); } ) )
            {
                throw CorvaneException { "[", OPERATION,
                    "] Every triangle is degenerate (its points coincide or "
                    "lie on a line): there is no shape to flatten." };
            }
            internal::add_linear_solver_coefficient_blocks(
                solver, std::move( blocks ) );
        }

        // An existing attribute of that name must be able to take the
        // result; checked before the solve so that a clash costs nothing.
        void check_attribute_name(
            const TriangulatedSurface< 3 >& surface, std::string_view name )
        {
            const auto existing
                = surface.vertex_attribute_manager().find_generic_attribute(
                    name );
            if ( existing
                && !std::dynamic_pointer_cast<
                    const VariableAttribute< Point< 2 > > >( existing ) )
            {
                throw CorvaneException { "[", OPERATION,
                    "] Vertex attribute \"", name,
                    "\" already exists and does not store one Point< 2 > per "
                    "vertex." };
            }
        }
    } // namespace

    void compute_LSCM_parameterization(
        const TriangulatedSurface< 3 >& surface, std::string_view name )
    {
        static_cast< void >( internal::compute_LSCM_parameterization_with_report(
            surface, name ) );
    }

    internal::LinearSolverReport
    internal::compute_LSCM_parameterization_with_report(
        const TriangulatedSurface< 3 >& surface, std::string_view name )
    {
        const Timer timer;
        Logger::trace( "[", OPERATION, "] Checking the surface is a disk" );
        const auto topology
            = detail::compute_disk_topology( surface, OPERATION );
        check_attribute_name( surface, name );

        const auto nb_vertices = surface.nb_vertices();
        // The solver's vertex k is the vertex of spatial rank k.
        const auto ranks = detail::spatial_ranks( surface );
        LinearSolver solver { 2 * nb_vertices };
        // (u, v) = (re, im) of a complex unknown per vertex: the
        // factorisation then orders vertices and works on complex numbers.
        internal::set_linear_solver_complex_vertices( solver, nb_vertices );
        // Two pinned vertices make the system positive definite: no
        // regularisation, so no refinement to remove its bias. Every
        // holomorphic map has almost no conformal energy, directions that
        // conjugate gradients resolve only in thousands of iterations: the
        // factorisation serves whatever its size (about 1 GiB per million
        // triangles).
        internal::LinearSolverSettings settings;
        settings.method = internal::LinearSolverMethod::cholesky;
        settings.relative_regularization = 0;
        internal::set_linear_solver_settings( solver, settings );
        // Cutting the surface by planes orders it for the factorisation in
        // a fraction of the time graph partitioning takes.
        std::vector< std::array< double, 3 > > points( nb_vertices );
        parallel_for( nb_vertices,
            [&]( index_t vertex )
            {
                const auto& point = surface.point( vertex );
                points[ranks[vertex]]
                    = { point.value( 0 ), point.value( 1 ), point.value( 2 ) };
            } );
        internal::set_linear_solver_vertex_points(
            solver, std::move( points ) );
        const auto [origin_pin, axis_pin]
            = farthest_boundary_pair( surface, topology.boundary );
        auto pins_distance = Vector< 3 > { surface.point( origin_pin ),
            surface.point( axis_pin ) }
                                 .length();
        if ( !( pins_distance > 0 ) )
        {
            pins_distance = 1;
        }
        for ( const auto& [vertex, u] : { std::pair { origin_pin, 0. },
                  std::pair { axis_pin, pins_distance } } )
        {
            solver.set_variable( u_variable( ranks[vertex] ), u );
            solver.lock_variable( u_variable( ranks[vertex] ) );
            solver.set_variable( v_variable( ranks[vertex] ), 0. );
            solver.lock_variable( v_variable( ranks[vertex] ) );
        }

        Logger::trace( "[", OPERATION, "] Assembling matrix" );
        assemble( surface, topology.reversed, ranks, solver );
        Logger::trace( "[", OPERATION, "] Solving" );
        if ( !solver.solve() )
        {
            Logger::warn( "[", OPERATION,
                "] The solver did not converge: the flattening may be "
                "inaccurate" );
        }

        auto attribute
            = surface.vertex_attribute_manager()
                  .find_or_create_attribute< VariableAttribute, Point< 2 > >(
                      name, Point< 2 > {}, { false, false, true } );
        parallel_for( nb_vertices,
            [&]( index_t vertex )
            {
                const auto rank = ranks[vertex];
                attribute->set_value( vertex,
                    Point< 2 > { { solver.variable( u_variable( rank ) ),
                        solver.variable( v_variable( rank ) ) } } );
            } );
        Logger::trace( "[", OPERATION, "] Completed in ", timer.duration() );
        return internal::linear_solver_report( solver );
    }
} // namespace quarn
