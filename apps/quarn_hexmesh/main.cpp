// quarn-hexmesh: turns a model whose blocks are meshed with tetrahedra into a
// model with the same corners, lines, surfaces and blocks meshed with
// hexahedra.
//
//   quarn-hexmesh [options] [model.msh]
//
// Without an input file it runs on a built-in box crossed by a well.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include <corvane/basic/concatenate.hpp>
#include <corvane/basic/corvane_exception.hpp>
#include <corvane/basic/logger.hpp>
#include <corvane/basic/timer.hpp>
#include <corvane/geometry/bounding_box.hpp>
#include <corvane/mesh/tetrahedral_solid.hpp>
#include <corvane/model/brep_primitives.hpp>
#include <corvane/model/io/load_brep_msh.hpp>
#include <corvane/model/io/save_brep_msh.hpp>
#include <corvane/model/io/save_brep_vtk.hpp>
#include <quarn/common/metric/constant_anisotropic_metric.hpp>
#include <quarn/common/metric/constant_metric.hpp>
#include <quarn/numerics/frame_field/internal/hex_dominant_filling.hpp>
#include <quarn/numerics/frame_field/internal/hex_meshing.hpp>
#include <quarn/numerics/frame_field/numerics_frame_field_library.hpp>

#include "cell_quality.hpp"
#include "command_line.hpp"
#include "model_checks.hpp"

namespace
{
    using quarn::index_t;
    using quarn::apps::InputError;

    // The built-in sample: a box of 10 x 10 x 10 cubes (6 tetrahedra each)
    // with a well from one corner to its centre.
    constexpr index_t SAMPLE_CUBES = 10;
    // Without --size, this many elements along the model's longest side.
    constexpr double DEFAULT_ELEMENTS_ALONG_LONGEST_SIDE = 10;

    // Options after checking. input is empty for the built-in sample. sizes holds one length for
    // every axis, three per-axis lengths, or nothing for the default.
    struct Options
    {
        std::optional< std::string > input;
        std::string output { "hexmesh" };
        std::vector< double > sizes;
        std::optional< double > min_quality;
        bool quiet { false };
        // Hexahedra only, the rest of each block left empty.
        bool hex_only { false };
    };

    // Returns nothing when help was printed; bad or conflicting values throw InputError. Sizes and
    // the quality floor are first read as text so that parse_option_number can name the option in
    // its message.
    std::optional< Options > parse_options( int argc, char** argv )
    {
        CLI::App app { "Turns a model whose blocks are meshed with tetrahedra "
                       "(a gmsh MSH 4.1 file) into a model with the same "
                       "corners, lines, surfaces and blocks meshed with "
                       "hexahedra, and pyramids and tetrahedra where no "
                       "hexahedron fits, written as <output>.msh and VTK "
                       "files for ParaView. Without an input file, runs on "
                       "a built-in box crossed by a well.",
            "quarn-hexmesh" };
        Options options;
        std::string input;
        std::vector< std::string > sizes;
        // The positional model may be left out, which selects the built-in sample.
        app.add_option( "model", input, "model to mesh (gmsh MSH 4.1)" )
            ->type_name( "FILE" );
        app.add_option( "-o,--output", options.output,
               "prefix of the output files (default hexmesh)" )
            ->type_name( "PREFIX" );
        std::string size;
        app.add_option( "-s,--size", size,
               "target element size (default: the model's longest side / "
               "10)" )
            ->type_name( "H" );
        // expected(3) with no extra arguments makes CLI11 take exactly three words for --sizes.
        app.add_option( "--sizes", sizes,
               "target lengths along x, y and z, instead of --size" )
            ->expected( 3 )
            ->allow_extra_args( false )
            ->type_name( "HX HY HZ" );
        std::string min_quality;
        app.add_option( "--min-quality", min_quality,
               "leave out the hexahedra whose scaled Jacobian is below Q "
               "(from -1 to 1)" )
            ->type_name( "Q" );
        app.add_flag(
            "-q,--quiet", options.quiet, "log warnings and errors only" );
        app.add_flag( "--hex-only", options.hex_only,
            "write the hexahedra only, without the pyramids and tetrahedra "
            "that fill the rest of each block" );
        if ( !quarn::apps::parse_command_line( app, argc, argv ) )
        {
            return std::nullopt;
        }
        // An empty string means the positional argument was not given.
        if ( !input.empty() )
        {
            options.input = input;
        }
        if ( !size.empty() && !sizes.empty() )
        {
            throw InputError { "give either --size or --sizes, not both" };
        }
        // --size must be above 0, and so must each of the three --sizes.
        if ( !size.empty() )
        {
            options.sizes.push_back(
                quarn::apps::parse_option_number( "--size", size, 0, false ) );
        }
        for ( const auto& length : sizes )
        {
            options.sizes.push_back( quarn::apps::parse_option_number(
                "--sizes", length, 0, false ) );
        }
        if ( !min_quality.empty() )
        {
            options.min_quality = quarn::apps::parse_option_number(
                "--min-quality", min_quality, -1, true );
            // parse_option_number checks only the lower bound, so the upper one is checked here,
            // keeping Q in [-1, 1].
            if ( *options.min_quality > 1 )
            {
                throw InputError { quarn::concatenate(
                    "option --min-quality: expected a number of at most 1, "
                    "got '",
                    min_quality, "'" ) };
            }
        }
        // With an empty prefix, save_model would write a file named just ".msh".
        if ( options.output.empty() )
        {
            throw InputError { "option --output: the prefix is empty" };
        }
        return options;
    }

    // Returns either the sample box or the loaded file, after checking that the file has blocks
    // and that every block holds a non-empty tetrahedral mesh. Library load errors become
    // InputError.
    quarn::BRep load_model( const Options& options )
    {
        if ( !options.input )
        {
            return quarn::build_box_with_internal_line_brep( SAMPLE_CUBES );
        }
        // The lambda, called at once, turns a load failure into InputError while model is still
        // initialised by a single expression.
        auto model = [&]
        {
            try
            {
                return quarn::load_brep_msh( *options.input );
            }
            catch ( const quarn::CorvaneException& error )
            {
                throw InputError { error.what() };
            }
        }();
        if ( model.nb_blocks() == 0 )
        {
            throw InputError { quarn::concatenate( *options.input,
                ": the model has no volume meshed with tetrahedra" ) };
        }
        for ( const auto& block : model.blocks() )
        {
            if ( block.mesh().type_name()
                    != quarn::TetrahedralSolid< 3 >::type_name_static()
                || block.mesh().nb_polyhedra() == 0 )
            {
                // A block without a name is shown by its id.
                throw InputError { quarn::concatenate( *options.input,
                    ": volume ",
                    block.name().empty() ? block.id().string() : block.name(),
                    " is not meshed with tetrahedra only" ) };
            }
        }
        return model;
    }

    // The target lengths along x, y and z.
    std::array< double, 3 > target_lengths(
        const Options& options, const quarn::BRep& model )
    {
        // Three given lengths are used as they are, and a single one is repeated on all three
        // axes.
        if ( options.sizes.size() == 3 )
        {
            return { options.sizes[0], options.sizes[1], options.sizes[2] };
        }
        if ( options.sizes.size() == 1 )
        {
            return { options.sizes[0], options.sizes[0], options.sizes[0] };
        }
        // The default takes the bounding box of all blocks and divides its longest side by 10.
        // Example: a model spanning 200 × 50 × 80 gives 20 on every axis.
        quarn::BoundingBox< 3 > box;
        for ( const auto& block : model.blocks() )
        {
            box.add_box( block.mesh().bounding_box() );
        }
        const auto diagonal = box.diagonal();
        const auto longest = std::max(
            { diagonal.value( 0 ), diagonal.value( 1 ), diagonal.value( 2 ) } );
        const auto size = longest / DEFAULT_ELEMENTS_ALONG_LONGEST_SIDE;
        return { size, size, size };
    }

    std::unique_ptr< quarn::Metric< 3 > > build_metric(
        const Options& options, const std::array< double, 3 >& lengths )
    {
        // Only --sizes gives an anisotropic metric, built with a default frame and the three
        // lengths. In every other case the three lengths are equal, so lengths[0] is enough.
        if ( options.sizes.size() == 3 )
        {
            return std::make_unique< quarn::ConstantAnisotropicMetric< 3 > >(
                quarn::Frame< 3 > {}, lengths );
        }
        return std::make_unique< quarn::ConstantMetric< 3 > >( lengths[0] );
    }

    // Both formats or neither: a failed VTK write takes the MSH file away.
    std::vector< std::string > save_model(
        const quarn::BRep& model, const std::string& prefix )
    {
        // The MSH file is written first and then the VTK files. The returned list starts with the
        // MSH path, followed by the VTK files.
        const auto msh = prefix + ".msh";
        quarn::save_brep_msh( model, msh );
        try
        {
            auto files = quarn::save_brep_vtk( model, prefix );
            files.insert( files.begin(), msh );
            return files;
        }
        catch ( ... )
        {
            // Removing the MSH file and rethrowing leaves neither format behind, and the same
            // exception goes on to write_output.
            std::filesystem::remove( msh );
            throw;
        }
    }

    // TetGen reports the faces it rejects on standard output, which carries
    // this tool's summary; the filling's own log says what happened.
    class SilencedStandardOutput
    {
    public:
        // stdout is flushed before the descriptor is copied, so text buffered so far still reaches
        // the real output. The comma operator runs the flush ahead of dup inside the initialiser.
        SilencedStandardOutput() : saved_ { ( std::fflush( stdout ), dup( 1 ) ) }
        {
            const auto null = open( "/dev/null", O_WRONLY );
            // Descriptor 1 is redirected only when the copy succeeded, so it can be restored. A
            // failed open leaves the output as it was.
            if ( saved_ >= 0 && null >= 0 )
            {
                dup2( null, 1 );
            }
            if ( null >= 0 )
            {
                close( null );
            }
        }
        SilencedStandardOutput( const SilencedStandardOutput& ) = delete;
        SilencedStandardOutput& operator=( const SilencedStandardOutput& )
            = delete;
        ~SilencedStandardOutput()
        {
            // Flushing first sends anything buffered during the silence to /dev/null, instead of
            // letting it appear after the restore.
            std::fflush( stdout );
            if ( saved_ >= 0 )
            {
                dup2( saved_, 1 );
                close( saved_ );
            }
        }

    private:
        // A copy of the original descriptor 1, or negative when dup failed.
        int saved_;
    };

    // "first_filter:" as "first filter:", padded for the summary's column.
    std::string stage_label( std::string stage )
    {
        // Example: "first_filter" becomes "first filter:". The caller's printf width does the
        // padding.
        std::replace( stage.begin(), stage.end(), '_', ' ' );
        return stage + ":";
    }

    int run( const Options& options )
    {
        // Started first, so the total covers reading, meshing, filling and writing.
        const quarn::Timer total;
        const auto source = options.input.value_or( "built-in sample" );
        quarn::Logger::info( "Reading ", source );
        auto model = load_model( options );
        // Damaged tetrahedra and sizes that cannot work stop here, before
        // the model is touched.
        const auto tetrahedra = quarn::apps::check_tetrahedra( model );
        // The lengths are settled before check_target_size sees them, so the check and the metric
        // use the same values.
        const auto lengths = target_lengths( options, model );
        quarn::apps::check_target_size( tetrahedra, lengths );
        const auto metric = build_metric( options, lengths );
        // Without --min-quality, NO_QUALITY_FLOOR is passed as the floor.
        auto result = quarn::internal::mesh_with_hexahedra( model, *metric,
            quarn::internal::HexMeshingDepth::hexahedral_model,
            options.min_quality.value_or( quarn::internal::NO_QUALITY_FLOOR ) );
        const auto& report = result.report;
        std::optional< quarn::BRep > filled;
        quarn::internal::HexDominantFillingReport filling;
        double filling_seconds { 0 };
        const bool fill = !options.hex_only;
        // Filling runs unless --hex-only was given, and only when the build supports it. Otherwise
        // filled stays empty, and the hexahedral model is what gets written and measured.
        if ( fill && quarn::internal::can_fill_hexahedral_cavities() )
        {
            const quarn::Timer timer;
            // A cavity the filling cannot mesh still leaves the hexahedra
            // worth writing.
            try
            {
                // The silencer's scope is the try block, so standard output is restored before the
                // catch logs anything and before the summary is printed.
                const SilencedStandardOutput silenced;
                filled = quarn::internal::fill_hexahedral_cavities(
                    model, *result.hexahedral_model, &filling );
            }
            catch ( const quarn::CorvaneException& error )
            {
                // Only CorvaneException is recovered from here; any other exception leaves run and
                // reaches run_tool.
                quarn::Logger::warn( error.what(),
                    "; writing the hexahedra only" );
            }
            // The time is recorded even when the filling failed, but it is printed only when
            // filled holds a model.
            filling_seconds = timer.seconds();
        }
        else if ( fill )
        {
            quarn::Logger::warn( "This build cannot fill the cavities "
                                 "(QUARN_WITH_TETGEN off): hexahedra only" );
        }
        quarn::Logger::info( "Writing ", options.output, ".msh and VTK files" );
        std::vector< std::string > files;
        // The lambda fills files by reference, and a library write failure comes back as
        // InputError with the writer's message.
        quarn::apps::write_output(
            [&] {
                files = save_model(
                    filled ? *filled : *result.hexahedral_model, options.output );
            } );

        // The summary is printed only after the files were written. The first count comes from
        // check_tetrahedra on the input, the second from the meshing report.
        std::printf( "input:             %s (%u tetrahedra; %u after "
                     "conditioning)\n",
            source.c_str(), tetrahedra.tetrahedra, report.tetrahedra );
        std::printf( "hexahedra:         %u (%u well hexahedra)\n",
            report.hexahedra, report.extraction.well_hexes );
        std::printf( "volume covered:    %.1f %%\n",
            100. * report.covered_volume_share() );
        std::printf( "scaled Jacobian:   %.3f min, %.3f mean\n",
            report.min_scaled_jacobian, report.mean_scaled_jacobian );
        // Quality is measured on the model that was written, so after a filling it also covers
        // pyramids and tetrahedra. Volume shares are taken of the report's model volume.
        quarn::apps::print_cell_quality( stdout,
            quarn::apps::measure_cell_quality(
                filled ? *filled : *result.hexahedral_model ),
            report.model_volume );
        if ( options.min_quality )
        {
            std::printf( "below quality:     %u hexahedra under %g left out\n",
                report.extraction.low_quality_hexes, *options.min_quality );
        }
        if ( filled )
        {
            std::printf( "filling:           %u pyramids (%u lowered, %u pairs "
                         "sharing an apex), %u tetrahedra, %u hexahedra given "
                         "up to it\n",
                filling.pyramids, filling.lowered_pyramids,
                filling.shared_apexes, filling.tetrahedra,
                filling.removed_hexahedra );
        }
        std::printf( "singular facets:   %u\n", report.singular_facets );
        std::printf( "extraction:        %u from cells, %u after cleaning, "
                     "%u across gaps, %u in wells, %u in the end\n",
            report.extraction.candidate_hexes, report.extraction.filtered_hexes,
            report.extraction.gap_hexes, report.extraction.well_hexes,
            report.extraction.final_hexes );
        // Each top-level stage prints in turn, and the one named "extraction" is followed by its
        // own steps, indented.
        for ( const auto& [stage, seconds] : report.stage_seconds )
        {
            std::printf(
                "time %-13s %.2f s\n", stage_label( stage ).c_str(), seconds );
            if ( stage != "extraction" )
            {
                continue;
            }
            for ( const auto& [step, step_seconds] :
                report.extraction.stage_seconds )
            {
                std::printf( "  %-17s %.2f s\n", stage_label( step ).c_str(),
                    step_seconds );
            }
        }
        if ( filled )
        {
            std::printf( "time filling:      %.2f s\n", filling_seconds );
        }
        std::printf( "total:             %s\n", total.duration().c_str() );
        // The MSH file comes first, then the VTK files, in the order save_model returned them.
        for ( const auto& file : files )
        {
            std::printf( "output:            %s\n", file.c_str() );
        }
        return EXIT_SUCCESS;
    }
} // namespace

int main( int argc, char** argv )
{
    return quarn::apps::run_tool( "quarn-hexmesh",
        [&]
        {
            const auto options = parse_options( argc, argv );
            // A nullopt from parse_options means help was shown, which ends with success.
            if ( !options )
            {
                return EXIT_SUCCESS;
            }
            // --quiet limits the log to warnings and errors; without it, info messages are logged
            // too.
            quarn::Logger::set_level( options->quiet
                    ? quarn::Logger::Level::warn
                    : quarn::Logger::Level::info );
            // The library is initialised only after the options are parsed, so help and usage
            // errors return without it.
            quarn::NumericsFrameFieldLibrary::initialize();
            return run( *options );
        } );
}
