/*
 * Turns orientation CSV text into oriented points for 2D or 3D. A CsvTable splits the text into
 * records, and a column layout tells the records which values come in which order; the layout
 * depends on the dimension and on whether dips are in use. Gradient records are copied through as
 * they are. Dip records are range-checked, then turned into a gradient of length dip_gradient from
 * the dip and, in 3D, the dip direction. Every layout ends with a weight column defaulting to 1,
 * which the parser reads as the last value. read_orientations_csv only reads the file and hands
 * its text, with the path as source, to the parser.
 */
#include "orientations_csv.hpp"

#include <cmath>
#include <numbers>

#include <corvane/basic/concatenate.hpp>

#include "csv_table.hpp"

namespace
{
    using quarn::apps::CsvColumn;

    // Columns in positional order; only the weight carries a default, so it alone may be missing
    // from a line.
    constexpr CsvColumn GRADIENT_COLUMNS_2D[] { { "x" }, { "y" }, { "gx" },
        { "gy" }, { "weight", 1. } };
    constexpr CsvColumn GRADIENT_COLUMNS_3D[] { { "x" }, { "y" }, { "z" },
        { "gx" }, { "gy" }, { "gz" }, { "weight", 1. } };
    constexpr CsvColumn DIP_COLUMNS_2D[] { { "x" }, { "y" }, { "dip" },
        { "weight", 1. } };
    constexpr CsvColumn DIP_COLUMNS_3D[] { { "x" }, { "y" }, { "z" },
        { "dip_direction" }, { "dip" }, { "weight", 1. } };

    struct Layout
    {
        std::span< const CsvColumn > columns;
        std::string_view text;
    };

    // Picks the column set and the text shown in messages; any dimension other than 2 gets the 3D
    // layout.
    Layout layout( quarn::index_t dimension, bool dips )
    {
        if ( dips )
        {
            return dimension == 2
                ? Layout { DIP_COLUMNS_2D, "x, y, dip[, weight]" }
                : Layout { DIP_COLUMNS_3D,
                      "x, y, z, dip_direction, dip[, weight]" };
        }
        return dimension == 2
            ? Layout { GRADIENT_COLUMNS_2D, "x, y, gx, gy[, weight]" }
            : Layout { GRADIENT_COLUMNS_3D, "x, y, z, gx, gy, gz[, weight]" };
    }

    double radians( double degrees )
    {
        return degrees * std::numbers::pi / 180.;
    }
} // namespace

namespace quarn::apps
{
    template < index_t dimension >
    std::vector< Orientation< dimension > > parse_orientations_csv(
        const std::string& text, const std::string& source,
        OrientationColumns columns, double dip_gradient )
    {
        const CsvTable table { text, source };
        // A header naming a dip column switches to dips even when gradients were asked for, never
        // the other way round.
        const bool dips = columns == OrientationColumns::dips
            || table.header_names( "dip" );
        const auto [layout_columns, layout_text] = layout( dimension, dips );
        std::vector< Orientation< dimension > > orientations;
        for ( const auto& record :
            table.records( layout_columns, layout_text ) )
        {
            // Values come in the layout's column order, so the first `dimension` entries are the
            // coordinates whatever order a header named them in.
            const auto& values = record.values;
            Orientation< dimension > orientation;
            for ( local_index_t axis = 0; axis < dimension; ++axis )
            {
                orientation.position.set_value( axis, values[axis] );
            }
            // The weight is the last column in all four layouts.
            orientation.weight = values.back();
            if ( !dips )
            {
                for ( local_index_t axis = 0; axis < dimension; ++axis )
                {
                    orientation.gradient.set_value(
                        axis, values[dimension + axis] );
                }
                orientations.push_back( orientation );
                continue;
            }
            // The dip sits after x, y in 2D and after x, y, z, dip_direction in 3D.
            const double dip = values[dimension == 2 ? 2 : 4];
            // Beyond 90 degrees the layer is overturned; a 2D dip is signed
            // by its side.
            if ( std::fabs( dip ) > 180. || ( dimension == 3 && dip < 0. ) )
            {
                // For example a 3D dip of -5 stops the read here, while the same value in 2D is
                // accepted.
                throw InputError { concatenate( source, ":", record.line,
                    ": the dip must be ",
                    dimension == 2 ? "from -180 to 180" : "from 0 to 180",
                    " degrees, got ", dip ) };
            }
            // Both parts are scaled here, so the gradient's length is dip_gradient: a 2D dip of 30
            // with dip_gradient 1 gives (0.5, 0.866), and -30 gives (-0.5, 0.866).
            const double sine = std::sin( radians( dip ) ) * dip_gradient;
            const double cosine = std::cos( radians( dip ) ) * dip_gradient;
            if constexpr ( dimension == 2 )
            {
                orientation.gradient = Vector< 2 > { { sine, cosine } };
            }
            else
            {
                // The horizontal part `sine` is split by the dip direction, measured from +y
                // towards +x: a dip of 30 towards 90 with dip_gradient 1 gives (0.5, 0, 0.866),
                // and towards 0 gives (0, 0.5, 0.866).
                const double azimuth = radians( values[3] );
                orientation.gradient
                    = Vector< 3 > { { sine * std::sin( azimuth ),
                        sine * std::cos( azimuth ), cosine } };
            }
            orientations.push_back( orientation );
        }
        // An input with no record, such as one holding only comments, fails here rather than
        // giving an empty list.
        if ( orientations.empty() )
        {
            throw InputError { concatenate( source,
                ": no orientations (expected lines of ", layout_text, ")" ) };
        }
        return orientations;
    }

    template < index_t dimension >
    std::vector< Orientation< dimension > > read_orientations_csv(
        const std::string& path, OrientationColumns columns,
        double dip_gradient )
    {
        return parse_orientations_csv< dimension >(
            read_text_file( path ), path, columns, dip_gradient );
    }

// Explicit instantiations for 2D and 3D, so other files can use these templates through the header
// alone.
#define QUARN_INSTANTIATE_ORIENTATIONS_CSV( D )                                \
    template std::vector< Orientation< D > > parse_orientations_csv< D >(      \
        const std::string&, const std::string&, OrientationColumns, double );  \
    template std::vector< Orientation< D > > read_orientations_csv< D >(       \
        const std::string&, OrientationColumns, double )

    QUARN_INSTANTIATE_ORIENTATIONS_CSV( 2 );
    QUARN_INSTANTIATE_ORIENTATIONS_CSV( 3 );
#undef QUARN_INSTANTIATE_ORIENTATIONS_CSV
} // namespace quarn::apps
