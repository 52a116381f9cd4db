#include "value_points_csv.hpp"

#include <charconv>
#include <cmath>
#include <fstream>
#include <optional>
#include <sstream>
#include <string_view>

#include <corvane/basic/concatenate.hpp>

namespace
{
    std::string_view trim( std::string_view text )
    {
        const auto first = text.find_first_not_of( " \t\r" );
        if ( first == std::string_view::npos )
        {
            return {};
        }
        const auto last = text.find_last_not_of( " \t\r" );
        return text.substr( first, last - first + 1 );
    }

    std::vector< std::string_view > split_fields( std::string_view line )
    {
        std::vector< std::string_view > fields;
        std::size_t start { 0 };
        while ( true )
        {
            const auto comma = line.find( ',', start );
            fields.push_back( trim( line.substr( start, comma - start ) ) );
            if ( comma == std::string_view::npos )
            {
                return fields;
            }
            start = comma + 1;
        }
    }

    // Accepts a leading '+' that from_chars refuses.
    std::optional< double > parse_number( std::string_view field )
    {
        if ( !field.empty() && field.front() == '+' )
        {
            field.remove_prefix( 1 );
        }
        double value { 0. };
        const auto* end = field.data() + field.size();
        const auto [last, error] = std::from_chars( field.data(), end, value );
        if ( field.empty() || error != std::errc {} || last != end )
        {
            return std::nullopt;
        }
        return value;
    }

    std::string axis_names( quarn::index_t dimension )
    {
        return dimension == 2 ? "x, y" : "x, y, z";
    }
} // namespace

namespace quarn::apps
{
    template < index_t dimension >
    std::vector< ValuePoint< dimension > > parse_value_points_csv(
        const std::string& text, const std::string& source )
    {
        std::vector< ValuePoint< dimension > > points;
        std::istringstream lines { text };
        std::string line;
        index_t line_number { 0 };
        bool first_content_line { true };
        while ( std::getline( lines, line ) )
        {
            ++line_number;
            const auto content = trim( line );
            if ( content.empty() || content.front() == '#' )
            {
                continue;
            }
            const auto fields = split_fields( content );
            const bool is_header = first_content_line
                && !parse_number( fields.front() ).has_value();
            first_content_line = false;
            if ( is_header )
            {
                continue;
            }
            const auto where = concatenate( source, ":", line_number, ": " );
            if ( fields.size() != dimension + 1
                && fields.size() != dimension + 2 )
            {
                throw InputError { concatenate( where, "expected ",
                    dimension + 1, " or ", dimension + 2, " columns (",
                    axis_names( dimension ), ", value[, weight]), found ",
                    fields.size() ) };
            }
            std::array< double, dimension + 2 > numbers;
            numbers[dimension + 1] = 1.;
            for ( std::size_t column = 0; column < fields.size(); ++column )
            {
                const auto number = parse_number( fields[column] );
                if ( !number )
                {
                    throw InputError { concatenate( where, "column ",
                        column + 1, " is not a number: '", fields[column],
                        "'" ) };
                }
                if ( !std::isfinite( *number ) )
                {
                    throw InputError { concatenate( where, "column ",
                        column + 1, " is not a finite number: '",
                        fields[column], "'" ) };
                }
                numbers[column] = *number;
            }
            ValuePoint< dimension > point;
            for ( local_index_t axis = 0; axis < dimension; ++axis )
            {
                point.position.set_value( axis, numbers[axis] );
            }
            point.value = numbers[dimension];
            point.weight = numbers[dimension + 1];
            points.push_back( point );
        }
        if ( points.empty() )
        {
            throw InputError { concatenate( source,
                ": no value points (expected lines of ",
                axis_names( dimension ), ", value[, weight])" ) };
        }
        return points;
    }

    template < index_t dimension >
    std::vector< ValuePoint< dimension > > read_value_points_csv(
        const std::filesystem::path& path )
    {
        std::ifstream file { path, std::ios::binary };
        if ( !file )
        {
            throw InputError { concatenate(
                path.string(), ": cannot open the file" ) };
        }
        std::ostringstream text;
        text << file.rdbuf();
        if ( file.bad() )
        {
            throw InputError { concatenate(
                path.string(), ": cannot read the file" ) };
        }
        return parse_value_points_csv< dimension >( text.str(), path.string() );
    }

    template std::vector< ValuePoint< 2 > > read_value_points_csv< 2 >(
        const std::filesystem::path& );
    template std::vector< ValuePoint< 3 > > read_value_points_csv< 3 >(
        const std::filesystem::path& );
    template std::vector< ValuePoint< 2 > > parse_value_points_csv< 2 >(
        const std::string&, const std::string& );
    template std::vector< ValuePoint< 3 > > parse_value_points_csv< 3 >(
        const std::string&, const std::string& );
} // namespace quarn::apps
