#pragma once

#include <memory>

namespace quarn
{
    class FrameField;
    class LinearSolver;
} // namespace quarn

namespace quarn::detail
{
    class FrameFieldSmootherImpl;
} // namespace quarn::detail

namespace quarn::internal
{
    // FrameFieldSmoother's smooth_frame_field one stage per call, for the
    // benchmarks that time each stage or change the solver's settings
    // between them.
    class StagedFrameFieldSmoother
    {
    public:
        explicit StagedFrameFieldSmoother( FrameField& frame_field );
        StagedFrameFieldSmoother( const StagedFrameFieldSmoother& ) = delete;
        StagedFrameFieldSmoother& operator=( const StagedFrameFieldSmoother& )
            = delete;
        ~StagedFrameFieldSmoother();

        void add_lines_constraint( double weight );
        void add_surfaces_constraint( double weight );

        // The stages of smooth_frame_field, in order.
        void build_records();
        void assemble();
        void compute_initial_guess();
        void solve();
        void save_frames();

        // Once assemble has run.
        [[nodiscard]] LinearSolver& solver();

    private:
        std::unique_ptr< detail::FrameFieldSmootherImpl > impl_;
    };
} // namespace quarn::internal
