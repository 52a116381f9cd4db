#pragma once

#include <vector>

#include "value_points_csv.hpp"

namespace quarn::apps
{
    // The built-in input: points scattered on five folded, gently dipping
    // horizons in the unit cube (3D) or square (2D), each point carrying
    // its horizon's level as value. Deterministic.
    template < index_t dimension >
    [[nodiscard]] std::vector< ValuePoint< dimension > > folded_layers_sample();
} // namespace quarn::apps
