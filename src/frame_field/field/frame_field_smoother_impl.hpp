/*
 * Declares the smoother's working state: registrations gathered per vertex, the direction records
 * built from them, and the linear solver. register_vertex collects one WeightedCMV at a time under
 * its vertex key. record folds one vertex's registrations into at most one DirectionConstraint.
 * The records, the registrations and the solver are exposed through accessors so the stages can be
 * inspected between calls.
 */
#pragma once

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include <absl/container/flat_hash_map.h>
#include <absl/container/inlined_vector.h>

#include <corvane/geometry/frame.hpp>
#include <corvane/geometry/vector.hpp>
#include <corvane/model/brep.hpp>
#include <quarn/numerics/core/linear_solver.hpp>
#include <quarn/numerics/frame_field/frame_field.hpp>
#include <quarn/numerics/frame_field/frame_field_smoother.hpp>

namespace quarn::detail
{
    // The smoother's state and stages, run one by one by the library's own
    // tests; FrameFieldSmoother is its public face.
    class FrameFieldSmootherImpl
    {
    public:
        // One registration of one vertex.
        struct WeightedCMV
        {
            ComponentMeshVertex component_mesh_vertex;
            // Only gradient registrations carry their own direction.
            std::optional< Vector< 3 > > direction;
            // Weight of this registration alone; several registrations of the same vertex each
            // keep their own weight.
            double weight;
        };

        // One aligned vertex of the system.
        struct DirectionConstraint
        {
            index_t vertex;
            Vector< 3 > direction;
            double weight;
        };

        // Only references are stored, so the frame field must outlive the smoother.
        explicit FrameFieldSmootherImpl( FrameField& frame_field );

        void add_lines_constraint( double weight );
        void add_surfaces_constraint( double weight );
        void add_line_constraint( const Line3D& line, double weight );
        void add_surface_constraint( const Surface3D& surface, double weight );
        void add_vertex_constraint(
            const ComponentID& component, index_t vertex, double weight );
        void add_gradient_constraint(
            std::string_view attribute_name, double weight );

        void smooth_frame_field();

        // The stages of smooth_frame_field, in order.
        void build_records();
        void assemble();
        void compute_initial_guess();
        void solve();
        void save_frames();

        [[nodiscard]] Vector< 3 > line_tangent(
            const ComponentMeshVertex& line_vertex ) const;
        [[nodiscard]] Frame< 3 > project_harmonic( index_t vertex ) const;

        [[nodiscard]] const std::vector< DirectionConstraint >& records() const
        {
            return records_;
        }
        [[nodiscard]] const absl::flat_hash_map< index_t,
            absl::InlinedVector< WeightedCMV, 1 > >&
        constraints() const
        {
            return constraints_;
        }
        // Dereferences solver_, so a solver must be held when this is called.
        [[nodiscard]] LinearSolver& solver()
        {
            return *solver_;
        }

    private:
        void register_vertex( WeightedCMV registration );
        // Const, so building a record reads the registrations without altering constraints_ or
        // records_. An empty optional means the vertex gets no record.
        [[nodiscard]] std::optional< DirectionConstraint > record(
            index_t unique_vertex,
            const absl::InlinedVector< WeightedCMV, 1 >& registrations ) const;

        // These members are references, not copies: the referenced objects are shared with the
        // caller for the smoother's whole life.
        FrameField& frame_field_;
        const BRep& brep_;
        const TetrahedralSolid< 3 >& solid_;
        std::vector< DirectionConstraint > records_;
        // Keyed by vertex index; the inlined vector keeps a single registration in place without a
        // separate allocation.
        absl::flat_hash_map< index_t, absl::InlinedVector< WeightedCMV, 1 > >
            constraints_;
        std::unique_ptr< LinearSolver > solver_;
    };
} // namespace quarn::detail
