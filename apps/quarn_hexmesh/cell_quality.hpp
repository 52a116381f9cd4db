#pragma once

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include <corvane/model/brep.hpp>

namespace quarn::apps
{
    // The shape of the cells of one type over all blocks of a model.
    struct CellTypeQuality
    {
        // Upper bounds of the histogram's bins; a last bin takes the rest.
        static constexpr std::array< double, 5 > BIN_TOPS { 0, 0.2, 0.4, 0.6,
            0.8 };
        static constexpr std::size_t NB_WORST { 3 };

        struct Cell
        {
            double scaled_jacobian { 0 };
            std::string block;
            index_t index { 0 };
            Point< 3 > position;
        };

        std::string name;
        index_t count { 0 };
        double volume { 0 };
        // Scaled Jacobian: 1 for a cube or a regular tetrahedron, 0 or below
        // for a flat or inverted corner. Empty for a type without a measure.
        bool measured { false };
        double min_scaled_jacobian { 0 };
        double mean_scaled_jacobian { 0 };
        std::array< index_t, BIN_TOPS.size() + 1 > histogram {};
        // The worst cells first, at their barycentres.
        std::vector< Cell > worst;
    };

    // One entry per cell type that the model holds, in a fixed type order.
    [[nodiscard]] std::vector< CellTypeQuality > measure_cell_quality(
        const BRep& model );

    // The report's lines, the volume shares taken of `model_volume`.
    void print_cell_quality( std::FILE* stream,
        const std::vector< CellTypeQuality >& cells, double model_volume );
} // namespace quarn::apps
