#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <corvane/basic/common.hpp>

#include "command_line.hpp"

namespace quarn::apps
{
    // A numeric column of a table; one with a default value may be left out.
    struct CsvColumn
    {
        std::string_view name;
        std::optional< double > default_value {};
    };

    // A row's numbers in the order of the requested columns.
    struct CsvRecord
    {
        index_t line { 0 };
        std::vector< double > values;
    };

    // Comma-separated numbers, one record a line. Blank lines and lines
    // starting with '#' are skipped. A first line that is not numeric is a
    // header: when it names any of the requested columns (case aside), the
    // columns are found by name, in any order, and other columns are left
    // unread; otherwise it is skipped and the columns are taken in order.
    class CsvTable
    {
    public:
        CsvTable( const std::string& text, std::string source );

        [[nodiscard]] const std::string& source() const
        {
            return source_;
        }
        [[nodiscard]] bool header_names( std::string_view column ) const;

        // The records of the columns; `layout` describes them in messages,
        // for instance "x, y, value[, weight]". Throws InputError naming the
        // file and line for a missing column, a wrong number of fields or a
        // field that is not a finite number.
        [[nodiscard]] std::vector< CsvRecord > records(
            std::span< const CsvColumn > columns,
            std::string_view layout ) const;

    private:
        struct Line
        {
            index_t number;
            std::vector< std::string > fields;
        };

        [[nodiscard]] std::string where( index_t line ) const;
        [[nodiscard]] std::vector< std::size_t > named_fields(
            std::span< const CsvColumn > columns,
            std::string_view layout ) const;

        std::string source_;
        std::optional< Line > header_;
        std::vector< Line > lines_;
    };

    // Reads a whole file; throws InputError naming it when it cannot.
    [[nodiscard]] std::string read_text_file( const std::string& path );
} // namespace quarn::apps
