#pragma once

#include <string_view>

#include <corvane/mesh/triangulated_surface.hpp>
#include <quarn/numerics/core/linear_solver_settings.hpp>

namespace quarn::internal
{
    // compute_LSCM_parameterization, returning what its solve did (for
    // benchmarks).
    LinearSolverReport compute_LSCM_parameterization_with_report(
        const TriangulatedSurface< 3 >& surface, std::string_view name );
} // namespace quarn::internal
