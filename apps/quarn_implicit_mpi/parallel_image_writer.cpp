/*
 * Writes the distributed scalar function as a VTK parallel image. Each process copies the values
 * of the vertices it owns, plus one shared layer on its upper side, into a small local grid and
 * writes it as its own .vti piece. Process 0 then gathers every piece's extent and writes the
 * .pvti index that names them. The processes agree on piece failures with one reduction before the
 * gather, so either all pieces exist and the index is attempted, or every process throws. Piece
 * files are named from the index stem and rank, which is how both the index and the clean-up find
 * them.
 */
#include "parallel_image_writer.hpp"

#include <array>
#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

#include <absl/strings/str_cat.h>

#include <corvane/basic/corvane_exception.hpp>
#include <corvane/basic/detail/write_file_atomically.hpp>
#include <corvane/mesh/detail/vtk_xml.hpp>
#include <corvane/mesh/light_regular_grid.hpp>

namespace
{
    using quarn::index_t;
    using quarn::local_index_t;

    // "x0 x1 y0 y1 z0 z1", VTK images being 3D.
    template < index_t dimension >
    std::string extent_text(
        const std::array< index_t, 2 * dimension >& extent )
    {
        std::string text;
        // For a 2D extent {0, 64, 0, 32} the text is "0 64 0 32 0 0": axes beyond the dimension
        // get a zero range.
        for ( local_index_t axis = 0; axis < 3; ++axis )
        {
            const bool real_axis = axis < dimension;
            absl::StrAppend( &text, axis == 0 ? "" : " ",
                real_axis ? extent[2 * axis] : 0, " ",
                real_axis ? extent[2 * axis + 1] : 0 );
        }
        return text;
    }

    template < index_t dimension >
    std::string image_attributes(
        const quarn::Grid< dimension >& grid, const std::string& whole_extent )
    {
        // The whole extent followed by the origin and spacing text vtk_image_placement gives for
        // the whole grid; pieces use this too, with their own extent as WholeExtent.
        return absl::StrCat( "WholeExtent=\"", whole_extent, "\" ",
            quarn::detail::vtk_image_placement( grid ) );
    }

    std::string piece_name( const std::filesystem::path& pvti_path, int rank )
    {
        // "out/implicit.pvti" and rank 3 give "implicit_3.vti"; callers add the directory.
        return absl::StrCat( pvti_path.stem().string(), "_", rank, ".vti" );
    }

    // The XML declaration and the opening VTKFile tag of a file of `type`.
    std::string vtk_file_start( const char* type )
    {
        return absl::StrCat( "<?xml version=\"1.0\"?>\n<VTKFile type=\"", type,
            "\" version=\"1.0\" byte_order=\"LittleEndian\">\n" );
    }

    // One process's image: its vertices' values within the whole extent.
    template < index_t dimension >
    void write_piece( const std::string& path,
        const quarn::Grid< dimension >& grid,
        const quarn::LightRegularGrid< dimension >& piece,
        const std::string& piece_extent )
    {
        // The piece declares the full grid's placement, so its extent alone positions it within
        // the whole image.
        quarn::detail::write_file_atomically( "write_parallel_image", path,
            false,
            [&]( std::ostream& file )
            {
                file << vtk_file_start( "ImageData" ) << "  <ImageData "
                     << image_attributes( grid, piece_extent ) << ">\n"
                     << "    <Piece Extent=\"" << piece_extent << "\">\n"
                     << "      <PointData>\n";
                quarn::detail::write_vtk_attributes( file,
                    piece.grid_vertex_attribute_manager(),
                    piece.nb_grid_vertices() );
                file << "      </PointData>\n      <CellData>\n      "
                        "</CellData>\n    </Piece>\n  </ImageData>\n"
                        "</VTKFile>\n";
            } );
    }

    // The .pvti file listing the pieces, with the extents of all processes
    // one after the other.
    template < index_t dimension >
    void write_index( const std::filesystem::path& pvti,
        const quarn::Grid< dimension >& grid,
        const std::vector< index_t >& extents,
        const std::string& attribute_name )
    {
        // The whole image spans vertex indices 0 to the cell count along each axis.
        std::array< index_t, 2 * dimension > whole;
        for ( local_index_t axis = 0; axis < dimension; ++axis )
        {
            whole[2 * axis] = 0;
            whole[2 * axis + 1] = grid.nb_cells_in_direction( axis );
        }
        // extents holds 2 * dimension numbers per process in rank order, as gathered.
        const auto nb_processes
            = static_cast< int >( extents.size() / ( 2 * dimension ) );
        quarn::detail::write_file_atomically( "write_parallel_image",
            pvti.string(), false,
            [&]( std::ostream& file )
            {
                file << vtk_file_start( "PImageData" ) << "  <PImageData "
                     << image_attributes(
                            grid, extent_text< dimension >( whole ) )
                     << " GhostLevel=\"0\">\n"
                     << "    <PPointData>\n"
                     << "      <PDataArray type=\"Float64\" Name=\""
                     << quarn::detail::xml_escaped( attribute_name ) << "\"/>\n"
                     << "    </PPointData>\n";
                // Each piece's Source is a bare file name, so readers look for the pieces beside
                // the .pvti.
                for ( int process = 0; process < nb_processes; ++process )
                {
                    std::array< index_t, 2 * dimension > piece_extent;
                    std::copy_n( extents.begin() + 2 * dimension * process,
                        2 * dimension, piece_extent.begin() );
                    file << "    <Piece Extent=\""
                         << extent_text< dimension >( piece_extent )
                         << "\" Source=\""
                         << quarn::detail::xml_escaped(
                                piece_name( pvti, process ) )
                         << "\"/>\n";
                }
                file << "  </PImageData>\n</VTKFile>\n";
            } );
    }
} // namespace

namespace quarn::apps
{
    template < index_t dimension >
    void write_parallel_image( MPI_Comm communicator,
        const DistributedCurvatureMinimization< dimension >& solver,
        const std::string& pvti_path, const std::string& attribute_name )
    {
        int rank { 0 };
        int nb_processes { 0 };
        MPI_Comm_rank( communicator, &rank );
        MPI_Comm_size( communicator, &nb_processes );
        const auto& grid = solver.grid();
        const auto& owned = solver.owned_vertices();

        std::array< index_t, 2 * dimension > extent;
        std::array< index_t, dimension > piece_cells;
        Point< dimension > piece_origin;
        for ( local_index_t axis = 0; axis < dimension; ++axis )
        {
            // A piece reaches one vertex past its owned range, so adjacent pieces share a vertex
            // layer and leave no gap, clamped at the last vertex. With 65 vertices along an axis
            // and two processes owning 0 to 31 and 32 to 64, the extents are 0 to 32 and 32 to 64,
            // each 32 cells.
            const auto last = std::min( owned.first[axis] + owned.count[axis],
                grid.nb_vertices_in_direction( axis ) - 1 );
            extent[2 * axis] = owned.first[axis];
            extent[2 * axis + 1] = last;
            piece_cells[axis] = last - owned.first[axis];
            // The piece's origin is the world position of its first owned vertex.
            piece_origin.set_value( axis,
                grid.origin().value( axis )
                    + owned.first[axis]
                        * grid.cell_length_in_direction( axis ) );
        }
        // The piece's values, numbered as the platform's writer expects.
        std::array< double, dimension > lengths;
        for ( local_index_t axis = 0; axis < dimension; ++axis )
        {
            lengths[axis] = grid.cell_length_in_direction( axis );
        }
        const LightRegularGrid< dimension > piece { piece_origin, piece_cells,
            lengths };
        auto values = piece.grid_vertex_attribute_manager()
                          .template find_or_create_attribute< VariableAttribute,
                              double >( attribute_name, 0. );
        // Local vertex indices are shifted by the owned start to look up global values: local (0,
        // 0) of the second piece above is global (32, 0).
        for ( index_t vertex = 0; vertex < piece.nb_grid_vertices(); ++vertex )
        {
            auto global = piece.vertex_indices( vertex );
            for ( local_index_t axis = 0; axis < dimension; ++axis )
            {
                global[axis] += owned.first[axis];
            }
            values->set_value( vertex, solver.value( global ) );
        }

        const std::filesystem::path pvti { pvti_path };
        const auto piece_path = pvti.parent_path() / piece_name( pvti, rank );
        // A piece some process cannot write (a folder it does not see)
        // stops every process here, rather than leaving the others waiting
        // in the gather below; the pieces written are removed.
        std::optional< CorvaneException > piece_failure;
        try
        {
            write_piece( piece_path.string(), grid, piece,
                extent_text< dimension >( extent ) );
        }
        catch ( const CorvaneException& error )
        {
            piece_failure = error;
        }
        // nb_processes means no failure, so MPI_MIN yields the lowest failing rank or
        // nb_processes, the same on every process.
        int first_failed { piece_failure ? rank : nb_processes };
        MPI_Allreduce(
            MPI_IN_PLACE, &first_failed, 1, MPI_INT, MPI_MIN, communicator );
        if ( first_failed < nb_processes )
        {
            // The failing process throws its own error; the others delete the piece they wrote and
            // throw an error naming the first process that failed.
            if ( piece_failure )
            {
                throw *piece_failure;
            }
            std::error_code ignored;
            std::filesystem::remove( piece_path, ignored );
            throw CorvaneException { "[write_parallel_image] Process ",
                first_failed, " could not write its piece \"",
                ( pvti.parent_path() / piece_name( pvti, first_failed ) )
                    .string(),
                "\": no output was kept." };
        }

        // Only process 0 needs room for the gathered extents.
        std::vector< index_t > extents(
            rank == 0 ? 2 * dimension * nb_processes : 0 );
        // Sent as MPI_UNSIGNED values, 2 * dimension per process, arriving in rank order.
        MPI_Gather( extent.data(), 2 * dimension, MPI_UNSIGNED, extents.data(),
            2 * dimension, MPI_UNSIGNED, 0, communicator );
        if ( rank != 0 )
        {
            return;
        }
        try
        {
            write_index( pvti, grid, extents, attribute_name );
        }
        catch ( const CorvaneException& )
        {
            // Pieces without their index are no output: removed where this
            // process sees them.
            for ( int process = 0; process < nb_processes; ++process )
            {
                std::error_code ignored;
                std::filesystem::remove(
                    pvti.parent_path() / piece_name( pvti, process ), ignored );
            }
            // The caught exception goes on to the caller after the clean-up.
            throw;
        }
    }

    // Explicit instantiations for 2D and 3D solvers, so callers need only the header.
    template void write_parallel_image( MPI_Comm,
        const DistributedCurvatureMinimization< 2 >&, const std::string&,
        const std::string& );
    template void write_parallel_image( MPI_Comm,
        const DistributedCurvatureMinimization< 3 >&, const std::string&,
        const std::string& );
} // namespace quarn::apps
