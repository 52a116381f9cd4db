#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <benchmark/benchmark.h>

namespace quarn::bench
{
    // The command line of a benchmark program that also takes models as
    // --msh=FILE arguments: the files, and the arguments left for Google
    // Benchmark.
    struct ModelArguments
    {
        std::vector< std::string > models;
        std::vector< char* > others;
    };

    inline ModelArguments split_model_arguments( int argc, char** argv )
    {
        ModelArguments arguments;
        for ( int i = 0; i < argc; ++i )
        {
            const std::string_view argument { argv[i] };
            if ( argument.starts_with( "--msh=" ) )
            {
                arguments.models.emplace_back( argument.substr( 6 ) );
            }
            else
            {
                arguments.others.push_back( argv[i] );
            }
        }
        return arguments;
    }

    // Runs the registered benchmarks with the arguments left.
    inline int run_benchmarks( std::vector< char* > arguments )
    {
        int count = static_cast< int >( arguments.size() );
        benchmark::Initialize( &count, arguments.data() );
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        return 0;
    }
} // namespace quarn::bench
