/*
 * Reads a VTK XML file into a VtkFile by scanning every tag with a regular expression while
 * keeping a stack of open tag names. Opening tags are recorded in order, and a DataArray's opening
 * tag marks where its text begins. Its closing tag splits that text on whitespace into values. A
 * closing tag that does not match the top of the stack ends the scan with well_formed false.
 */
#pragma once

#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace quarn::test
{
    // What a reader needs from a VTK XML file: its tags nest properly, and
    // each DataArray's values, keyed by its Name.
    struct VtkFile
    {
        bool well_formed { true };
        // Every opening tag name in document order, the XML declaration excluded.
        std::vector< std::string > tags;
        // Attributes of the last Piece tag opened.
        std::map< std::string, std::string > piece;
        std::map< std::string, std::vector< std::string > > arrays;
        // NumberOfComponents per array key, an empty string when the attribute is absent.
        std::map< std::string, std::string > components;
    };

    inline VtkFile read_vtk( const std::string& path )
    {
        std::ifstream stream { path };
        std::stringstream buffer;
        buffer << stream.rdbuf();
        const auto text = buffer.str();
        VtkFile result;
        // Group 1 is the closing slash, group 2 the tag name, group 3 the attribute text.
        const std::regex tag { R"(<(/?)([A-Za-z?]+)([^>]*)>)" };
        const std::regex attribute { R"lit((\w+)="([^"]*)")lit" };
        std::vector< std::string > open;
        std::string current_array;
        // Offset in text just past the current DataArray's opening tag.
        std::size_t content_start { 0 };
        for ( auto it = std::sregex_iterator( text.begin(), text.end(), tag );
              it != std::sregex_iterator(); ++it )
        {
            const auto& match = *it;
            const auto name = match[2].str();
            if ( name == "?xml" )
            {
                continue;
            }
            std::map< std::string, std::string > attributes;
            const auto inside = match[3].str();
            for ( auto a = std::sregex_iterator(
                      inside.begin(), inside.end(), attribute );
                  a != std::sregex_iterator(); ++a )
            {
                // A repeated attribute keeps its last value.
                attributes[( *a )[1].str()] = ( *a )[2].str();
            }
            if ( match[1].str().empty() )
            {
                open.push_back( name );
                result.tags.push_back( name );
                if ( name == "Piece" )
                {
                    result.piece = attributes;
                }
                if ( name == "DataArray" )
                {
                    current_array = attributes["Name"];
                    if ( current_array.empty() )
                    {
                        // An unnamed array is keyed by its parent tag, so a DataArray inside
                        // Points is keyed "Points".
                        current_array = open[open.size() - 2];
                    }
                    result.components[current_array]
                        = attributes["NumberOfComponents"];
                    content_start = match.position() + match.length();
                }
            }
            else
            {
                if ( open.empty() || open.back() != name )
                {
                    result.well_formed = false;
                    // Results gathered so far are returned as they are.
                    return result;
                }
                open.pop_back();
                if ( name == "DataArray" )
                {
                    // For example, content "1 2\n3" yields the values "1", "2" and "3".
                    std::istringstream values { text.substr(
                        content_start, match.position() - content_start ) };
                    std::string value;
                    while ( values >> value )
                    {
                        // Arrays sharing a key have their values concatenated.
                        result.arrays[current_array].push_back( value );
                    }
                }
            }
        }
        // Tags still open at the end of the text also mark the file as not well formed.
        result.well_formed = result.well_formed && open.empty();
        return result;
    }
} // namespace quarn::test
