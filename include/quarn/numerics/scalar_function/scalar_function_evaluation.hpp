#pragma once

#include <array>
#include <span>
#include <vector>

#include <corvane/geometry/point.hpp>
#include <corvane/geometry/vector.hpp>
#include <corvane/mesh/grid.hpp>

#include <quarn/numerics/scalar_function/computation_grid.hpp>

namespace quarn
{
    template < index_t dimension >
    class CutGrid;

    // Values and gradients of a computed function at points, in the order of
    // the points. Where the function has no value (outside the active cells,
    // or where no side of a cut holds the point) both are NaN.
    template < index_t dimension >
    struct FunctionSamples
    {
        std::vector< double > values;
        std::vector< Vector< dimension > > gradients;
    };

    // The multilinear interpolation of the cell's corner values (local
    // vertex order) at the point, which need not lie in the cell.
    template < index_t dimension >
    struct CellSample
    {
        double value { 0. };
        Vector< dimension > gradient;
    };
    template < index_t dimension >
    [[nodiscard]] CellSample< dimension > evaluate_in_cell(
        const Grid< dimension >& grid,
        const typename Grid< dimension >::CellIndices& cell,
        const Point< dimension >& point,
        const std::array< double, std::size_t { 1 } << dimension >&
            corner_values );

    // The function held by the grid's node-value attribute (as a solver wrote
    // it), interpolated in the first active cell that contains each point.
    // Points are evaluated in parallel; the result does not depend on the
    // number of threads.
    template < index_t dimension >
    [[nodiscard]] FunctionSamples< dimension > evaluate(
        const ComputationGrid< dimension >& grid,
        std::span< const Point< dimension > > points );

    // On a cut grid, each point is interpolated in the cell duplicate that
    // holds it, so that values never mix the two sides of a cut.
    template < index_t dimension >
    [[nodiscard]] FunctionSamples< dimension > evaluate(
        const CutGrid< dimension >& grid,
        std::span< const Point< dimension > > points );
} // namespace quarn
