// Loads a model whose blocks are meshed with tetrahedra (a gmsh MSH 4.1 file,
// or a built-in box), smooths its frame field along the model's lines and
// surfaces, traces field lines, and writes for ParaView:
//   <prefix>_frames.vtu  the merged solid with the frame axes as the vector
//                        attributes "frame_axis_0", "frame_axis_1",
//                        "frame_axis_2"
//   <prefix>_field_lines.vtp  the field lines
//   <prefix>_{corners,lines,surfaces,blocks}.vt*   the model after conditioning
//
//   smooth_frame_field [--msh FILE | --box N] [--output PREFIX]

#include <charconv>
#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>

#include <corvane/basic/attribute.hpp>
#include <corvane/basic/corvane_exception.hpp>
#include <corvane/basic/logger.hpp>
#include <corvane/basic/timer.hpp>
#include <corvane/mesh/io/save_edged_curve_vtp.hpp>
#include <corvane/mesh/io/save_solid_mesh_vtu.hpp>
#include <corvane/model/brep_primitives.hpp>
#include <corvane/model/io/load_brep_msh.hpp>
#include <corvane/model/io/save_brep_vtk.hpp>
#include <quarn/numerics/frame_field/field_lines.hpp>
#include <quarn/numerics/frame_field/frame_field.hpp>
#include <quarn/numerics/frame_field/frame_field_smoother.hpp>
#include <quarn/numerics/frame_field/numerics_frame_field_library.hpp>

#include "frame_field_quality.hpp"

namespace
{
    // Parsed command line; an empty msh means that the built-in box of box cubes is used instead
    // of a file.
    struct Options
    {
        std::string msh;
        quarn::index_t box { 8 };
        std::string output { "frame_field" };
    };

    [[noreturn]] void usage( std::string_view problem )
    {
        std::cerr << "smooth_frame_field: " << problem
                  << "\nusage: smooth_frame_field [--msh FILE | --box N] "
                     "[--output PREFIX]\n";
        // Exit status 2 marks a command-line error, apart from the 1 returned when the run itself
        // throws.
        std::exit( 2 );
    }

    Options parse( int argc, char** argv )
    {
        Options options;
        for ( int i = 1; i < argc; ++i )
        {
            const std::string_view argument { argv[i] };
            // Every option takes a value, so an option in last place, such as a trailing --box,
            // stops with "missing value after --box".
            if ( i + 1 >= argc )
            {
                usage( std::string { "missing value after " }
                    + std::string { argument } );
            }
            const std::string_view value { argv[++i] };
            if ( argument == "--msh" )
            {
                options.msh = value;
            }
            else if ( argument == "--box" )
            {
                // The whole value must be digits and non-zero: "8x" leaves end short of the
                // value's end and "0" fails the last test, and both end in usage.
                const auto [end, error] = std::from_chars(
                    value.data(), value.data() + value.size(), options.box );
                if ( error != std::errc {} || end != value.data() + value.size()
                    || options.box == 0 )
                {
                    usage( "--box takes a positive number of cubes" );
                }
            }
            else if ( argument == "--output" )
            {
                options.output = value;
            }
            else
            {
                usage( std::string { "unknown option " }
                    + std::string { argument } );
            }
        }
        return options;
    }

    // The frames as three vector attributes of the solid's vertices.
    void store_frames( const quarn::FrameField& frame_field )
    {
        const auto& solid = frame_field.solid();
        for ( quarn::local_index_t axis = 0; axis < 3; ++axis )
        {
            // One attribute per axis, named frame_axis_0 to frame_axis_2, filled for every solid
            // vertex; these are the vectors written into the _frames.vtu file.
            auto attribute
                = solid.vertex_attribute_manager()
                      .find_or_create_attribute< quarn::VariableAttribute,
                          quarn::Vector< 3 > >(
                          "frame_axis_" + std::to_string( axis ),
                          quarn::Vector< 3 > {}, { false, false, true } );
            for ( quarn::index_t v = 0; v < solid.nb_vertices(); ++v )
            {
                attribute->set_value(
                    v, frame_field.frame( v ).direction( axis ) );
            }
        }
    }
} // namespace

int main( int argc, char** argv )
{
    // Parsing runs outside the try block, so bad arguments end through usage before the library is
    // initialised.
    const auto options = parse( argc, argv );
    try
    {
        quarn::NumericsFrameFieldLibrary::initialize();
        quarn::Logger::set_level( quarn::Logger::Level::trace );
        auto brep = options.msh.empty() ? quarn::build_box_brep( options.box )
                                        : quarn::load_brep_msh( options.msh );
        // The timer starts after loading, so the reported time covers building, smoothing and
        // tracing but not reading the model.
        const quarn::Timer timer;
        quarn::FrameField frame_field { brep };
        quarn::FrameFieldSmoother smoother { frame_field };
        smoother.add_brep_constraint( 1.0 );
        smoother.smooth_frame_field();
        // The FieldLines object is a temporary that ends with this statement; the frame field it
        // reads lives on, and lines owns the returned curve.
        auto lines = quarn::FieldLines { frame_field }.compute_lines();
        // Each kept field line has 11 points and so 10 edges, which is why the edge count divided
        // by 10 gives the number of lines.
        std::cout << "solid: " << frame_field.solid().nb_vertices()
                  << " vertices, " << frame_field.solid().nb_polyhedra()
                  << " tetrahedra; smoothed and traced in " << timer.duration()
                  << "\nmean angle between neighbouring frames: "
                  << quarn::example::mean_neighbour_angle_degrees( frame_field )
                  << " degrees\nfield lines: " << lines->nb_edges() / 10
                  << "\n";

        // The frame attributes must be stored before the solid is saved, or the .vtu file would
        // lack them.
        store_frames( frame_field );
        quarn::save_solid_mesh_vtu(
            frame_field.solid(), options.output + "_frames.vtu" );
        quarn::save_edged_curve_vtp(
            *lines, options.output + "_field_lines.vtp" );
        // save_brep_vtk returns the names of the files it wrote, which are listed one per line.
        for ( const auto& file : quarn::save_brep_vtk( brep, options.output ) )
        {
            std::cout << "wrote " << file << "\n";
        }
        std::cout << "wrote " << options.output << "_frames.vtu\nwrote "
                  << options.output << "_field_lines.vtp\n";
    }
    catch ( const std::exception& error )
    {
        // Any exception from loading, smoothing or writing is reported with the program's name and
        // gives exit status 1.
        std::cerr << "smooth_frame_field: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
