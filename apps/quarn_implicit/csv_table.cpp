/*
 * Splits comma-separated text into lines of trimmed string fields once, at construction, keeping
 * each line's number in the text, and later turns those lines into records of doubles for a list
 * of requested columns. The constructor sets aside at most one header line. records then uses that
 * header to decide whether columns are matched by name through named_fields or taken by position.
 * It checks each line's field count, parses every field and fills absent optional columns with
 * their defaults. Every error is an InputError prefixed by where with the source and line;
 * read_text_file supplies the text from a file.
 */
#include "csv_table.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>

#include <corvane/basic/concatenate.hpp>

namespace
{
    // Marks a requested column that the header lacks, so its default is used; no real field index
    // can reach the largest size_t.
    constexpr auto NOT_READ = std::numeric_limits< std::size_t >::max();

    std::string_view trim( std::string_view text )
    {
        const auto first = text.find_first_not_of( " \t\r" );
        if ( first == std::string_view::npos )
        {
            return {};
        }
        const auto last = text.find_last_not_of( " \t\r" );
        // Only reached when a non-blank character exists, so last is valid: " a b \r" gives first
        // 1, last 3 and the text "a b".
        return text.substr( first, last - first + 1 );
    }

    std::vector< std::string > split_fields( std::string_view line )
    {
        std::vector< std::string > fields;
        std::size_t start { 0 };
        while ( true )
        {
            const auto comma = line.find( ',', start );
            // With no comma left, comma is npos and the substring runs to the end. A trailing
            // comma therefore yields a final empty field: "1,2," gives three fields, the third
            // empty.
            fields.emplace_back( trim( line.substr( start, comma - start ) ) );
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
        // Empty text, a lone "+", a partial parse such as "1.5x" and out-of-range values all give
        // nothing. Strings like "inf" or "nan" do parse; records rejects them afterwards.
        if ( field.empty() || error != std::errc {} || last != end )
        {
            return std::nullopt;
        }
        return value;
    }

    bool same_name( std::string_view a, std::string_view b )
    {
        // The four-iterator form compares lengths first, so "x" never matches "xy"; letters are
        // compared through std::tolower on unsigned values.
        return std::equal( a.begin(), a.end(), b.begin(), b.end(),
            []( char x, char y )
            {
                return std::tolower( static_cast< unsigned char >( x ) )
                    == std::tolower( static_cast< unsigned char >( y ) );
            } );
    }
} // namespace

namespace quarn::apps
{
    CsvTable::CsvTable( const std::string& text, std::string source )
        : source_( std::move( source ) )
    {
        std::istringstream stream { text };
        std::string line;
        index_t number { 0 };
        // getline strips only '\n', so a CRLF line keeps its '\r' until trim removes it.
        while ( std::getline( stream, line ) )
        {
            ++number;
            const auto content = trim( line );
            // Skipped lines still advance number, so messages cite the line as it stands in the
            // text.
            if ( content.empty() || content.front() == '#' )
            {
                continue;
            }
            Line fields { number, split_fields( content ) };
            // Only the first kept line can be the header, and only if its first field is not a
            // number: "x,y,value" becomes the header, "1,2,3" the first record. A later
            // non-numeric line stays a record and fails in records.
            if ( lines_.empty() && !header_
                && !parse_number( fields.fields.front() ) )
            {
                header_ = std::move( fields );
                continue;
            }
            lines_.push_back( std::move( fields ) );
        }
    }

    bool CsvTable::header_names( std::string_view column ) const
    {
        // Without a header no column is named.
        return header_
            && std::any_of( header_->fields.begin(), header_->fields.end(),
                [&]( const std::string& name )
                { return same_name( name, column ); } );
    }

    std::string CsvTable::where( index_t line ) const
    {
        return concatenate( source_, ":", line, ": " );
    }

    std::vector< std::size_t > CsvTable::named_fields(
        std::span< const CsvColumn > columns, std::string_view layout ) const
    {
        // Expects header_ to be set; records calls this only when the header names a requested
        // column.
        std::vector< std::size_t > fields( columns.size(), NOT_READ );
        for ( std::size_t column = 0; column < columns.size(); ++column )
        {
            const auto& names = header_->fields;
            const auto found = std::find_if( names.begin(), names.end(),
                [&]( const std::string& name )
                { return same_name( name, columns[column].name ); } );
            if ( found != names.end() )
            {
                fields[column]
                    = static_cast< std::size_t >( found - names.begin() );
            }
            else if ( !columns[column].default_value )
            {
                // Only a column without a default must appear in the header; a missing optional
                // column stays NOT_READ.
                throw InputError { concatenate( where( header_->number ),
                    "the header has no column '", columns[column].name,
                    "' (expected ", layout, ")" ) };
            }
        }
        return fields;
    }

    std::vector< CsvRecord > CsvTable::records(
        std::span< const CsvColumn > columns, std::string_view layout ) const
    {
        // A single requested column named in the header switches every column to name matching; a
        // header naming none is simply skipped.
        const bool by_name = std::any_of( columns.begin(), columns.end(),
            [&]( const CsvColumn& column )
            { return header_names( column.name ); } );
        // Which field holds each column, and how many fields a line may
        // have: trailing columns with a default may be left out.
        std::vector< std::size_t > fields;
        std::size_t nb_required { 0 };
        std::size_t nb_allowed { columns.size() };
        if ( by_name )
        {
            fields = named_fields( columns, layout );
            nb_allowed = header_->fields.size();
            for ( std::size_t column = 0; column < columns.size(); ++column )
            {
                if ( fields[column] != NOT_READ
                    && !columns[column].default_value )
                {
                    // A line must reach the furthest required field: required columns at fields 0
                    // and 3 give nb_required 4, even when fields 1 and 2 go unread.
                    nb_required = std::max( nb_required, fields[column] + 1 );
                }
            }
        }
        else
        {
            // Column k is read from field k. Defaulted columns widen the allowed count but not the
            // required one: for x, y, value and a defaulted weight, 3 to 4 fields are accepted.
            for ( std::size_t column = 0; column < columns.size(); ++column )
            {
                fields.push_back( column );
                nb_required += columns[column].default_value ? 0 : 1;
            }
        }
        std::vector< CsvRecord > records;
        for ( const auto& line : lines_ )
        {
            const auto nb_fields = line.fields.size();
            if ( nb_fields < nb_required || nb_fields > nb_allowed )
            {
                // For instance, 3 and 4 read "3 or 4", 2 and 5 read "2 to 5", and equal bounds
                // read "4".
                const auto counts = nb_required == nb_allowed
                    ? concatenate( nb_allowed )
                    : concatenate( nb_required,
                        nb_allowed == nb_required + 1 ? " or " : " to ",
                        nb_allowed );
                throw InputError { concatenate( where( line.number ),
                    "expected ", counts, " columns (",
                    by_name ? "as the header names them" : layout, "), found ",
                    nb_fields ) };
            }
            CsvRecord record { line.number, {} };
            for ( std::size_t column = 0; column < columns.size(); ++column )
            {
                const auto field = fields[column];
                // A column missing from the header, or lying beyond this line's fields, takes its
                // default.
                if ( field == NOT_READ || field >= nb_fields )
                {
                    record.values.push_back(
                        columns[column].default_value.value() );
                    continue;
                }
                const auto& text = line.fields[field];
                const auto number = parse_number( text );
                if ( !number )
                {
                    // field + 1 is the 1-based position in the line, not the index of the
                    // requested column.
                    throw InputError { concatenate( where( line.number ),
                        "column ", field + 1, " is not a number: '", text,
                        "'" ) };
                }
                if ( !std::isfinite( *number ) )
                {
                    throw InputError { concatenate( where( line.number ),
                        "column ", field + 1, " is not a finite number: '",
                        text, "'" ) };
                }
                record.values.push_back( *number );
            }
            records.push_back( std::move( record ) );
        }
        return records;
    }

    std::string read_text_file( const std::string& path )
    {
        // Binary mode leaves '\r' in the text; the parser's trim drops it.
        std::ifstream file { path, std::ios::binary };
        if ( !file )
        {
            throw InputError { concatenate( path, ": cannot open the file" ) };
        }
        std::ostringstream text;
        text << file.rdbuf();
        // Only a hard read error counts here; an empty file yields empty text.
        if ( file.bad() )
        {
            throw InputError { concatenate( path, ": cannot read the file" ) };
        }
        return text.str();
    }
} // namespace quarn::apps
