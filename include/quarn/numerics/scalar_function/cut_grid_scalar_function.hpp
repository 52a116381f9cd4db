#pragma once

#include <memory>
#include <optional>

#include <corvane/geometry/vector.hpp>

#include <quarn/numerics/scalar_function/cut_grid.hpp>

namespace quarn
{
    // Reads a function stored on the value nodes of a cut grid, normally
    // the cut-grid solver's result: values and gradients at grid vertices
    // and at points, on a chosen side of the cuts. Interpolations stay in
    // one cell duplicate and vertex gradients are central differences in the
    // duplicate holding the vertex's regular node, so nothing is read across
    // a cut. An absent result means the function has no value there. The
    // grid must outlive the evaluator; later changes of its values are seen.
    template < index_t dimension >
    class CutGridScalarFunction
    {
    public:
        using CellIndices = typename CutGrid< dimension >::CellIndices;
        using VertexIndices = typename CutGrid< dimension >::VertexIndices;

        explicit CutGridScalarFunction( const CutGrid< dimension >& grid );
        CutGridScalarFunction( CutGridScalarFunction&& other ) noexcept;
        CutGridScalarFunction& operator=(
            CutGridScalarFunction&& other ) noexcept;
        ~CutGridScalarFunction();

        // The value of the vertex's regular node; ghost nodes standing there
        // are not consulted.
        [[nodiscard]] std::optional< double > value(
            const VertexIndices& vertex ) const;
        // Interpolated in the duplicate (the point need not lie in the
        // cell). Absent in an inactive cell or duplicate, or when a corner
        // of the duplicate carries no node.
        [[nodiscard]] std::optional< double > value(
            const Point< dimension >& point, const CellIndices& cell,
            index_t duplicate ) const;
        // Central differences; absent unless the vertex is a computation
        // node. Throws std::bad_optional_access when a neighbour that a
        // computation node must have is missing.
        [[nodiscard]] std::optional< Vector< dimension > > gradient_value(
            const VertexIndices& vertex ) const;
        // Gradient of the interpolation in the duplicate, whether the
        // duplicate is active or not; absent in an inactive cell or when a
        // corner carries no node.
        [[nodiscard]] std::optional< Vector< dimension > > gradient_value(
            const Point< dimension >& point, const CellIndices& cell,
            index_t duplicate ) const;
        // Interpolation of the vertex gradients of an uncut cell, smoother
        // than the cell's own gradient; falls back to the latter (duplicate
        // 0) when a corner has no vertex gradient. Absent in a cut or
        // inactive cell.
        [[nodiscard]] std::optional< Vector< dimension > > gradient_value(
            const Point< dimension >& point, const CellIndices& cell ) const;

    private:
        class Impl;
        std::unique_ptr< Impl > impl_;
    };
} // namespace quarn
