#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "assembly/normal_equations.hpp"

namespace quarn::detail
{
    // The normal equations of a system whose variables are the nodes of a
    // grid, numbered in lexicographic order of their positions (last axis
    // slowest), and whose rows were added one after the other. The rows are
    // read once, straight from the store, and their products gathered per
    // node for each short offset of the grid's stencils (steps of one or two
    // along the axes and diagonals), without copying the system: far less
    // memory and time than the general assembly. Products between nodes
    // further apart are gathered on the side.
    //
    // Returns nothing, with the store untouched, when the system does not
    // have that form; otherwise consumes the store. The result is that of
    // assemble_normal_equations up to rounding, with sorted rows and exact
    // zero entries left out.
    [[nodiscard]] std::optional< NormalEquations >
    assemble_grid_normal_equations( CoefficientStore& coefficients,
        std::span< const double > rhs,
        std::span< const double > variable_values,
        std::span< const std::uint8_t > locked, index_t dimension,
        std::span< const index_t > positions );
} // namespace quarn::detail
