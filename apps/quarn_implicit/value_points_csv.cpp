/*
 * Parses value-point CSV text for 2D or 3D. A CsvTable is given a column list built at compile
 * time for the dimension, and each record's coordinates, value and weight are copied into a
 * ValuePoint. read_value_points_csv reads the file and passes its text, with the path as source,
 * to the parser; an empty result is an error.
 */
#include "value_points_csv.hpp"

#include <array>

#include <corvane/basic/concatenate.hpp>

#include "csv_table.hpp"

namespace
{
    // Built once per dimension at compile time: x, y, value, weight for 2D and x, y, z, value,
    // weight for 3D, with only the weight defaulting to 1.
    template < quarn::index_t dimension >
    constexpr auto VALUE_POINT_COLUMNS = []
    {
        std::array< quarn::apps::CsvColumn, dimension + 2 > columns;
        constexpr std::array< std::string_view, 3 > AXES { "x", "y", "z" };
        for ( quarn::local_index_t axis = 0; axis < dimension; ++axis )
        {
            columns[axis] = { AXES[axis] };
        }
        columns[dimension] = { "value" };
        columns[dimension + 1] = { "weight", 1. };
        return columns;
    }();

    // The expected layout text, used in CsvTable messages and in the no-points error; any
    // dimension other than 2 gets the 3D form.
    std::string_view layout( quarn::index_t dimension )
    {
        return dimension == 2 ? "x, y, value[, weight]"
                              : "x, y, z, value[, weight]";
    }
} // namespace

namespace quarn::apps
{
    template < index_t dimension >
    std::vector< ValuePoint< dimension > > parse_value_points_csv(
        const std::string& text, const std::string& source )
    {
        const CsvTable table { text, source };
        std::vector< ValuePoint< dimension > > points;
        for ( const auto& record : table.records(
                  VALUE_POINT_COLUMNS< dimension >, layout( dimension ) ) )
        {
            ValuePoint< dimension > point;
            for ( local_index_t axis = 0; axis < dimension; ++axis )
            {
                point.position.set_value( axis, record.values[axis] );
            }
            // Indices follow the column list, not the file: the value always comes right after the
            // coordinates and the weight last.
            point.value = record.values[dimension];
            point.weight = record.values[dimension + 1];
            points.push_back( point );
        }
        if ( points.empty() )
        {
            throw InputError { concatenate( source,
                ": no value points (expected lines of ", layout( dimension ),
                ")" ) };
        }
        return points;
    }

    template < index_t dimension >
    std::vector< ValuePoint< dimension > > read_value_points_csv(
        const std::filesystem::path& path )
    {
        return parse_value_points_csv< dimension >(
            read_text_file( path.string() ), path.string() );
    }

    // Explicit instantiations let other files use both dimensions from the header alone.
    template std::vector< ValuePoint< 2 > > read_value_points_csv< 2 >(
        const std::filesystem::path& );
    template std::vector< ValuePoint< 3 > > read_value_points_csv< 3 >(
        const std::filesystem::path& );
    template std::vector< ValuePoint< 2 > > parse_value_points_csv< 2 >(
        const std::string&, const std::string& );
    template std::vector< ValuePoint< 3 > > parse_value_points_csv< 3 >(
        const std::string&, const std::string& );
} // namespace quarn::apps
