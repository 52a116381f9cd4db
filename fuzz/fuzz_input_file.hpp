#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include <sys/mman.h>
#include <unistd.h>

#include <corvane/basic/corvane_exception.hpp>
#include <corvane/basic/logger.hpp>

namespace quarn::fuzz
{
    // The readers take a file name: each input is written to one in-memory
    // file, reused for every run, so that the harness goes through the very
    // entry users call without touching the disk.
    class FuzzInputFile
    {
    public:
        FuzzInputFile()
            : descriptor_ { ::memfd_create( "fuzz_input", 0 ) }
            , path_ { "/proc/self/fd/" + std::to_string( descriptor_ ) }
        {
            if ( descriptor_ < 0 )
            {
                std::perror( "memfd_create" );
                std::abort();
            }
            Logger::set_level( Logger::Level::off );
        }

        const std::string& write( const std::uint8_t* data, std::size_t size )
        {
            if ( ::ftruncate( descriptor_, 0 ) != 0
                || ::pwrite( descriptor_, data, size, 0 )
                    != static_cast< ssize_t >( size ) )
            {
                std::perror( "writing the fuzz input" );
                std::abort();
            }
            return path_;
        }

    private:
        int descriptor_;
        std::string path_;
    };

    // A reader may refuse its input with a CorvaneException; anything else
    // (a crash, another exception, a broken debug assertion) is a finding.
    template < typename Read >
    void expect_clean_outcome( Read&& read )
    {
        try
        {
            read();
        }
        catch ( const CorvaneException& error )
        {
            if ( std::string_view { error.what() }.starts_with(
                     "[Assertion]" ) )
            {
                std::fprintf( stderr, "%s\n", error.what() );
                std::abort();
            }
        }
    }
} // namespace quarn::fuzz
