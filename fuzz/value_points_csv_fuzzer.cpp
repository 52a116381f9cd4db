// Feeds arbitrary bytes to the value-point CSV reader of quarn-implicit, in
// two and in three dimensions.
#include <value_points_csv.hpp>

#include "fuzz_input_file.hpp"

extern "C" int LLVMFuzzerTestOneInput(
    const std::uint8_t* data, std::size_t size )
{
    static quarn::fuzz::FuzzInputFile file;
    const std::string path = file.write( data, size );
    for ( const auto dimension : { 2, 3 } )
    {
        try
        {
            if ( dimension == 2 )
            {
                static_cast< void >(
                    quarn::apps::read_value_points_csv< 2 >( path ) );
            }
            else
            {
                static_cast< void >(
                    quarn::apps::read_value_points_csv< 3 >( path ) );
            }
        }
        catch ( const quarn::apps::InputError& )
        {
            // The reader's own refusal, naming the file and the line.
        }
    }
    return 0;
}
