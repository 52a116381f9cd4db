/*
 * Smooths a frame field by solving for a nine-component harmonic vector per solid vertex, then
 * projecting each vector back to a frame. Constraints are registered per unique vertex.
 * build_records turns them into at most one direction per vertex. assemble then writes nine
 * smoothness rows per solid edge and nine alignment rows per record, and each record adds two free
 * unknowns. compute_initial_guess starts every vertex from its nearest record's vector, solve runs
 * the linear solver, and save_frames writes the projected frames into the field.
 */
#include <quarn/numerics/frame_field/frame_field_smoother.hpp>

#include <algorithm>
#include <cmath>
#include <vector>

#include <corvane/basic/logger.hpp>
#include <corvane/basic/parallel_for.hpp>
#include <corvane/basic/timer.hpp>
#include <corvane/geometry/nn_search.hpp>
#include <corvane/model/corner.hpp>
#include <quarn/numerics/core/linear_solver_settings.hpp>
#include <quarn/numerics/frame_field/internal/staged_frame_field_smoother.hpp>

#include "frame_field_smoother_impl.hpp"
#include "octahedral_frame_algebra.hpp"

namespace quarn
{
    namespace
    {
        // Nine unknowns per vertex, one per harmonic component.
        constexpr index_t HARMONIC_SIZE = 9;
        // Alignment rows outweigh one smoothness row by this factor.
        constexpr double ALIGNMENT_WEIGHT_FACTOR = 100.;

        // The system is nine copies of the solid's edge Laplacian, tied at
        // the aligned vertices: the multigrid over the vertices (told the
        // nine unknowns of each, see assemble) keeps the iterations nearly
        // flat as the mesh grows, where the Jacobi preconditioner's grow
        // with it; a factorisation fills in badly since the ties join all
        // nine copies along the boundary.
        internal::LinearSolverSettings solver_settings()
        {
            // Only the method is set; every other setting keeps its default.
            internal::LinearSolverSettings settings;
            settings.method = internal::LinearSolverMethod::conjugate_gradient;
            return settings;
        }

        // Rotates the reference harmonic vector so that one frame axis lies along direction.
        Point< 9 > harmonic_vector_along( const Vector< 3 >& direction )
        {
            return internal::harmonic_rotation(
                       internal::direction_angles( direction ) )
                * internal::octahedral_frame_constants().q_ref;
        }
    } // namespace

    detail::FrameFieldSmootherImpl::FrameFieldSmootherImpl(
        FrameField& frame_field )
        : frame_field_( frame_field )
        , brep_( frame_field.brep() )
        , solid_( frame_field.solid() )
    {
    }

    void detail::FrameFieldSmootherImpl::register_vertex(
        WeightedCMV registration )
    {
        // Registrations are keyed by unique vertex. A vertex shared by a line and its surfaces, or
        // registered twice through the same component, therefore collects several registrations.
        const auto unique_vertex
            = brep_.unique_vertex( registration.component_mesh_vertex );
        constraints_[unique_vertex].push_back( std::move( registration ) );
    }

    void detail::FrameFieldSmootherImpl::add_vertex_constraint(
        const ComponentID& component, index_t vertex, double weight )
    {
        // With no direction given, record derives one from the component: a line tangent or a
        // surface normal.
        register_vertex( { { component, vertex }, std::nullopt, weight } );
    }

    void detail::FrameFieldSmootherImpl::add_line_constraint(
        const Line3D& line, double weight )
    {
        // Every vertex of the line mesh is registered, its two ends included.
        for ( index_t v = 0; v < line.mesh().nb_vertices(); ++v )
        {
            add_vertex_constraint( line.component_id(), v, weight );
        }
    }

    void detail::FrameFieldSmootherImpl::add_surface_constraint(
        const Surface3D& surface, double weight )
    {
        for ( index_t v = 0; v < surface.mesh().nb_vertices(); ++v )
        {
            add_vertex_constraint( surface.component_id(), v, weight );
        }
    }

    void detail::FrameFieldSmootherImpl::add_lines_constraint( double weight )
    {
        for ( const auto& line : brep_.lines() )
        {
            add_line_constraint( line, weight );
        }
    }

    void detail::FrameFieldSmootherImpl::add_surfaces_constraint(
        double weight )
    {
        for ( const auto& surface : brep_.surfaces() )
        {
            add_surface_constraint( surface, weight );
        }
    }

    Vector< 3 > detail::FrameFieldSmootherImpl::line_tangent(
        const ComponentMeshVertex& line_vertex ) const
    {
        // Sums the vectors to the vertex's neighbours with alternating signs. An interior vertex
        // with neighbours a then b gives a - b, the chord through it. An end vertex with one
        // neighbour a gives a - origin.
        const auto& graph = brep_.line( line_vertex.component_id.id() ).mesh();
        const auto& origin = graph.point( line_vertex.vertex );
        Vector< 3 > tangent;
        bool add = true;
        for ( const auto& edge_vertex :
            graph.edges_around_vertex( line_vertex.vertex ) )
        {
            const Vector< 3 > to_other { origin,
                graph.point( graph.edge_vertex( edge_vertex.opposite() ) ) };
            if ( add )
            {
                tangent += to_other;
            }
            else
            {
                tangent -= to_other;
            }
            add = !add;
        }
        return tangent / tangent.length();
    }

    auto detail::FrameFieldSmootherImpl::record( index_t unique_vertex,
        const absl::InlinedVector< WeightedCMV, 1 >& registrations ) const
        -> std::optional< DirectionConstraint >
    {
        // With a single registration, its own component decides the direction, and a zero weight
        // gives no record. A single corner-typed registration falls through to the corner test
        // below.
        if ( registrations.size() == 1 )
        {
            const auto& only = registrations.front();
            const auto& cmv = only.component_mesh_vertex;
            const auto& type = cmv.component_id.type();
            // A NaN weight is not zero and makes a record.
            if ( only.weight == 0.0 )
            {
                return std::nullopt;
            }
            if ( type == Line3D::component_type_static() )
            {
                return DirectionConstraint { unique_vertex, line_tangent( cmv ),
                    only.weight };
            }
            if ( type == Surface3D::component_type_static() )
            {
                // The surface's vertex normal is taken as present; value() relies on it.
                const auto normal = brep_.surface( cmv.component_id.id() )
                                        .mesh()
                                        .polygon_vertex_normal( cmv.vertex );
                return DirectionConstraint { unique_vertex, normal.value(),
                    only.weight };
            }
            if ( type == Block3D::component_type_static() )
            {
                // A block-typed registration has to carry a direction, or std::optional::value()
                // throws.
                return DirectionConstraint { unique_vertex,
                    only.direction.value(), only.weight };
            }
        }
        // Several registrations (or a corner's single one): a corner cannot
        // align with all its lines, a line vertex follows its line.
        if ( brep_.has_component_mesh_vertices(
                 unique_vertex, Corner3D::component_type_static() ) )
        {
            return std::nullopt;
        }
        // With several registrations, the first line among the vertex's components gives the
        // tangent. The weight is always 1.0, whatever was registered: a vertex registered with
        // weight 5 through its line and weight 2 through its surface still gets a weight-1
        // tangent. A vertex with no line component gets no record.
        for ( const auto& cmv : brep_.component_mesh_vertices( unique_vertex ) )
        {
            if ( cmv.component_id.type() == Line3D::component_type_static() )
            {
                return DirectionConstraint { unique_vertex, line_tangent( cmv ),
                    1.0 };
            }
        }
        return std::nullopt;
    }

    void detail::FrameFieldSmootherImpl::build_records()
    {
        // In vertex order, not the hash map's: the rows, hence the solve's
        // sums, must come in the same order on every run.
        std::vector< index_t > vertices;
        vertices.reserve( constraints_.size() );
        for ( const auto& entry : constraints_ )
        {
            vertices.push_back( entry.first );
        }
        std::sort( vertices.begin(), vertices.end() );
        records_.reserve( vertices.size() );
        for ( const auto unique_vertex : vertices )
        {
            // records_ is only appended to here, never cleared.
            if ( auto constraint
                = record( unique_vertex, constraints_.at( unique_vertex ) ) )
            {
                records_.push_back( *constraint );
            }
        }
    }

    void detail::FrameFieldSmootherImpl::assemble()
    {
        const auto nb_vertices = solid_.nb_vertices();
        const auto nb_records = static_cast< index_t >( records_.size() );
        const auto& edges = solid_.edges();
        const auto nb_edges = edges.nb_edges();
        // The unknowns are nine per vertex, then two free ones per record. For example, 100
        // vertices and 3 records give 900 + 6 = 906.
        solver_ = std::make_unique< LinearSolver >(
            HARMONIC_SIZE * nb_vertices + 2 * nb_records );
        internal::set_linear_solver_settings( *solver_, solver_settings() );
        // The free variables of the records follow: each goes with its
        // record's vertex.
        internal::set_linear_solver_vertex_blocks(
            *solver_, HARMONIC_SIZE, nb_vertices );
        // The rows are nine per edge, then nine per record. For example, 500 edges and 3 records
        // give 4527 rows.
        solver_->create_system( HARMONIC_SIZE * ( nb_edges + nb_records ) );

        index_t row = 0;
        // Each edge row asks component j to agree at both ends: q_to[j] - q_from[j] with a zero
        // right-hand side.
        for ( index_t e = 0; e < nb_edges; ++e )
        {
            const auto& [from, to] = edges.edge_vertices( e );
            for ( index_t j = 0; j < HARMONIC_SIZE; ++j )
            {
                solver_->add_coefficient( row, HARMONIC_SIZE * from + j, -1.0 );
                solver_->add_coefficient( row, HARMONIC_SIZE * to + j, 1.0 );
                ++row;
            }
        }

        // The harmonic vector of vertex v must be one of a frame with an
        // axis along n: M (sqrt(7/12) e4 + sqrt(5/12) (s e0 + t e8)) with M
        // taking z to n, (s, t) free.
        const double sqrt7_12 = std::sqrt( 7. / 12. );
        const double sqrt5_12 = std::sqrt( 5. / 12. );
        const auto free_variables = HARMONIC_SIZE * nb_vertices;
        for ( index_t i = 0; i < nb_records; ++i )
        {
            const auto& [vertex, direction, weight] = records_[i];
            // The weight scales the whole row, right-hand side included, against the unit-weight
            // edge rows. A record weight of 1 gives 100.
            const auto W = ALIGNMENT_WEIGHT_FACTOR * weight;
            const auto M = internal::harmonic_rotation(
                internal::direction_angles( direction ) );
            for ( index_t j = 0; j < HARMONIC_SIZE; ++j )
            {
                // Record i's rows follow all edge rows. With 500 edges, record 2 and j = 4 give
                // row 9 * 502 + 4 = 4522.
                const auto r = HARMONIC_SIZE * ( nb_edges + i ) + j;
                const auto jj = static_cast< local_index_t >( j );
                solver_->add_coefficient( r, HARMONIC_SIZE * vertex + j, W );
                // The free terms sit on the left with a plus sign, so they solve for -s and -t of
                // the formula above. Since s and t are free, this reaches the same set of vectors.
                solver_->add_coefficient( r, free_variables + 2 * i,
                    W * sqrt5_12 * M.value( jj, 0 ) );
                solver_->add_coefficient( r, free_variables + 2 * i + 1,
                    W * sqrt5_12 * M.value( jj, 8 ) );
                // The fixed sqrt(7/12) part moves to the right-hand side.
                solver_->add_rhs( r, W * sqrt7_12 * M.value( jj, 4 ) );
            }
        }
    }

    void detail::FrameFieldSmootherImpl::compute_initial_guess()
    {
        const auto nb_records = static_cast< index_t >( records_.size() );
        if ( nb_records == 0 )
        {
            // Nothing to start from: the solver keeps its own start.
            return;
        }
        std::vector< Point< 3 > > positions( nb_records );
        std::vector< Point< 9 > > harmonics( nb_records );
        parallel_for( nb_records,
            [&]( index_t i )
            {
                positions[i] = solid_.point( records_[i].vertex );
                harmonics[i] = harmonic_vector_along( records_[i].direction );
            } );
        // The search covers record positions only, so the index it returns also indexes harmonics.
        const NNSearch< 3 > search { std::move( positions ) };
        parallel_for( solid_.nb_vertices(),
            [&]( index_t v )
            {
                // Every vertex, aligned or not, starts from its nearest record's harmonic vector.
                // The free variables keep the solver's own start.
                const auto& nearest
                    = harmonics[search.closest_neighbor( solid_.point( v ) )];
                for ( index_t j = 0; j < HARMONIC_SIZE; ++j )
                {
                    solver_->set_variable( HARMONIC_SIZE * v + j,
                        nearest.value( static_cast< local_index_t >( j ) ) );
                }
            } );
    }

    void detail::FrameFieldSmootherImpl::solve()
    {
        solver_->solve();
    }

    Frame< 3 > detail::FrameFieldSmootherImpl::project_harmonic(
        index_t vertex ) const
    {
        Point< 9 > q;
        for ( local_index_t j = 0; j < HARMONIC_SIZE; ++j )
        {
            q.set_value( j, solver_->variable( HARMONIC_SIZE * vertex + j ) );
        }
        // Turns the nine solved values of the vertex back into a frame.
        return internal::project_harmonic( q );
    }

    void detail::FrameFieldSmootherImpl::save_frames()
    {
        // Each task writes only its own vertex's frame.
        parallel_for( solid_.nb_vertices(),
            [this]( index_t v )
            { frame_field_.set_frame( v, project_harmonic( v ) ); } );
    }

    void detail::FrameFieldSmootherImpl::smooth_frame_field()
    {
        const Timer timer;
        Logger::trace( "[FrameFieldSmoother] Assembling matrix" );
        // This default applies only when nothing was registered: all lines and surfaces, each at
        // weight 1. A single registration is enough to disable it.
        if ( constraints_.empty() )
        {
            add_lines_constraint( 1.0 );
            add_surfaces_constraint( 1.0 );
        }
        // The order matters. Records must exist before assembly sizes the system, assembly creates
        // the solver that the guess writes into, and saving reads the solved variables.
        build_records();
        assemble();
        Logger::trace( "[FrameFieldSmoother] Computing initial guess" );
        compute_initial_guess();
        solve();
        Logger::trace( "[FrameFieldSmoother] Saving result" );
        save_frames();
        Logger::trace( "[FrameFieldSmoother] Completed in ", timer.duration() );
    }

    class FrameFieldSmoother::Impl : public detail::FrameFieldSmootherImpl
    {
    public:
        using FrameFieldSmootherImpl::FrameFieldSmootherImpl;
    };

    FrameFieldSmoother::FrameFieldSmoother( FrameField& frame_field )
        : impl_( std::make_unique< Impl >( frame_field ) )
    {
    }
    FrameFieldSmoother::FrameFieldSmoother(
        FrameFieldSmoother&& ) noexcept = default;
    FrameFieldSmoother::~FrameFieldSmoother() = default;

    void FrameFieldSmoother::add_lines_constraint( double weight )
    {
        impl_->add_lines_constraint( weight );
    }
    void FrameFieldSmoother::add_surfaces_constraint( double weight )
    {
        impl_->add_surfaces_constraint( weight );
    }
    // Lines first, then surfaces. A vertex on both collects two registrations and follows the
    // several-registrations rule.
    void FrameFieldSmoother::add_brep_constraint( double weight )
    {
        impl_->add_lines_constraint( weight );
        impl_->add_surfaces_constraint( weight );
    }
    void FrameFieldSmoother::add_line_constraint(
        const Line3D& line, double weight )
    {
        impl_->add_line_constraint( line, weight );
    }
    void FrameFieldSmoother::add_surface_constraint(
        const Surface3D& surface, double weight )
    {
        impl_->add_surface_constraint( surface, weight );
    }
    // vertex indexes the line's own mesh, not the solid.
    void FrameFieldSmoother::add_line_vertex_constraint(
        const Line3D& line, index_t vertex, double weight )
    {
        impl_->add_vertex_constraint( line.component_id(), vertex, weight );
    }
    void FrameFieldSmoother::add_surface_vertex_constraint(
        const Surface3D& surface, index_t vertex, double weight )
    {
        impl_->add_vertex_constraint( surface.component_id(), vertex, weight );
    }
    void FrameFieldSmoother::add_gradient_constraint(
        std::string_view attribute_name, double weight )
    {
        impl_->add_gradient_constraint( attribute_name, weight );
    }
    void FrameFieldSmoother::smooth_frame_field()
    {
        impl_->smooth_frame_field();
    }

    namespace internal
    {
        // Uses the same implementation, but the caller runs each stage. Unlike smooth_frame_field,
        // it adds no default constraints when none were registered.
        StagedFrameFieldSmoother::StagedFrameFieldSmoother(
            FrameField& frame_field )
            : impl_(
                std::make_unique< detail::FrameFieldSmootherImpl >( frame_field ) )
        {
        }
        StagedFrameFieldSmoother::~StagedFrameFieldSmoother() = default;

        void StagedFrameFieldSmoother::add_lines_constraint( double weight )
        {
            impl_->add_lines_constraint( weight );
        }
        void StagedFrameFieldSmoother::add_surfaces_constraint( double weight )
        {
            impl_->add_surfaces_constraint( weight );
        }
        void StagedFrameFieldSmoother::build_records()
        {
            impl_->build_records();
        }
        void StagedFrameFieldSmoother::assemble()
        {
            impl_->assemble();
        }
        void StagedFrameFieldSmoother::compute_initial_guess()
        {
            impl_->compute_initial_guess();
        }
        void StagedFrameFieldSmoother::solve()
        {
            impl_->solve();
        }
        void StagedFrameFieldSmoother::save_frames()
        {
            impl_->save_frames();
        }
        // The solver is created in assemble.
        LinearSolver& StagedFrameFieldSmoother::solver()
        {
            return impl_->solver();
        }
    } // namespace internal
} // namespace quarn
