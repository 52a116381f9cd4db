#pragma once

#include <string>
#include <vector>

#include <corvane/geometry/vector.hpp>

#include "command_line.hpp"

namespace quarn::apps
{
    // A measured orientation: the gradient of the function at a point.
    template < index_t dimension >
    struct Orientation
    {
        Point< dimension > position;
        Vector< dimension > gradient;
        double weight { 1. };
    };

    // How the orientation columns give the gradient.
    enum struct OrientationColumns
    {
        // "x, y[, z], gx, gy[, gz][, weight]": the gradient itself.
        gradient,
        // 3D "x, y, z, dip_direction, dip[, weight]", 2D "x, y, dip[,
        // weight]", in degrees: the dip direction clockwise from north (+y),
        // the dip downward from the horizontal (in 2D towards +x, negative
        // towards -x). The gradient is the upward unit normal of the layer
        // times `dip_gradient`: values grow upward across the layers.
        dips,
    };

    // Reads orientations as CsvTable does (comments, header naming the
    // columns in any order, positional columns otherwise). A header naming
    // "dip" selects the dip columns whatever `columns` says. Throws
    // InputError naming the file and line for bad input, and when the file
    // holds no orientation.
    template < index_t dimension >
    [[nodiscard]] std::vector< Orientation< dimension > >
    parse_orientations_csv( const std::string& text, const std::string& source,
        OrientationColumns columns, double dip_gradient );

    template < index_t dimension >
    [[nodiscard]] std::vector< Orientation< dimension > > read_orientations_csv(
        const std::string& path, OrientationColumns columns,
        double dip_gradient );
} // namespace quarn::apps
