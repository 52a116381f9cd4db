/*
 * Sends each value point inside the grid to every process whose slabs cover its closest vertex or
 * a vertex one step from it, and unpacks what arrives. ProcessSlabs turns a vertex index into a
 * slab per axis and slabs into a rank. The points travel packed as doubles per destination, after
 * an exchange of counts, through two collective calls every process must make.
 */
#include "route_value_points.hpp"

#include <algorithm>

namespace
{
    // A point travels as its coordinates, value, weight and whether the
    // receiver owns its closest vertex.
    template < quarn::index_t dimension >
    constexpr int PACKED_SIZE = dimension + 3;
} // namespace

namespace quarn::detail
{
    // Needs ascending starts beginning at 0: upper_bound finds the first start past the vertex and
    // the slab is the one before, e.g. starts {0, 34, 67, 100} put vertex 34 in slab 1 and vertex
    // 33 in slab 0.
    template < index_t dimension >
    index_t ProcessSlabs< dimension >::slab(
        local_index_t axis, index_t vertex ) const
    {
        const auto& axis_starts = starts[axis];
        const auto next = std::upper_bound(
            axis_starts.begin(), axis_starts.end(), vertex );
        return static_cast< index_t >( next - axis_starts.begin() ) - 1;
    }

    // Accumulates from the last axis down so axis 0 varies fastest, e.g. 3 slabs along x and 2
    // along y map slabs {2, 1} to (0·2 + 1)·3 + 2 = 5.
    template < index_t dimension >
    int ProcessSlabs< dimension >::rank(
        const std::array< index_t, dimension >& slabs ) const
    {
        int rank { 0 };
        for ( local_index_t axis = dimension; axis-- > 0; )
        {
            const auto nb_slabs = static_cast< int >( starts[axis].size() ) - 1;
            rank = rank * nb_slabs + static_cast< int >( slabs[axis] );
        }
        return rank;
    }

    template < index_t dimension >
    RoutedValuePoints< dimension > route_value_points( MPI_Comm communicator,
        const Grid< dimension >& grid, const ProcessSlabs< dimension >& slabs,
        std::span< const DistributedValuePoint< dimension > > points )
    {
        int nb_processes { 0 };
        MPI_Comm_size( communicator, &nb_processes );
        std::vector< std::vector< double > > outgoing( nb_processes );
        for ( const auto& point : points )
        {
            // A point in no cell is sent nowhere, so it yields no row on any process.
            if ( grid.cells( point.position ).empty() )
            {
                continue;
            }
            const auto closest = grid.closest_vertex( point.position );
            std::array< index_t, dimension > owner_slabs;
            std::array< index_t, dimension > low_slabs;
            std::array< index_t, dimension > high_slabs;
            for ( local_index_t axis = 0; axis < dimension; ++axis )
            {
                const auto vertex = closest[axis];
                owner_slabs[axis] = slabs.slab( axis, vertex );
                // The neighbours one step below and above are clamped at the grid's first and last
                // vertices, so a point on the edge spans fewer slabs.
                low_slabs[axis]
                    = slabs.slab( axis, vertex == 0 ? 0 : vertex - 1 );
                high_slabs[axis] = slabs.slab( axis,
                    std::min( vertex + 1,
                        grid.nb_vertices_in_direction( axis ) - 1 ) );
            }
            // Every slab combination between the low and high ones.
            auto current = low_slabs;
            // Steps through the slab box like an odometer, axis 0 first, resetting an axis that
            // passes its high slab; when every axis has wrapped the loop ends, so each combination
            // gets the point once.
            while ( true )
            {
                auto& buffer = outgoing[slabs.rank( current )];
                for ( local_index_t axis = 0; axis < dimension; ++axis )
                {
                    buffer.push_back( point.position.value( axis ) );
                }
                buffer.push_back( point.value );
                buffer.push_back( point.weight );
                // Owner slabs lie between the low and high ones, so exactly one destination flags
                // the point as owned.
                buffer.push_back( current == owner_slabs ? 1. : 0. );
                local_index_t axis = 0;
                for ( ; axis < dimension; ++axis )
                {
                    if ( current[axis] < high_slabs[axis] )
                    {
                        ++current[axis];
                        break;
                    }
                    current[axis] = low_slabs[axis];
                }
                if ( axis == dimension )
                {
                    break;
                }
            }
        }

        std::vector< int > send_counts( nb_processes );
        std::vector< int > send_offsets( nb_processes );
        std::vector< double > send_buffer;
        // Concatenates the buffers in rank order; each offset is the size before that rank's data.
        for ( int process = 0; process < nb_processes; ++process )
        {
            send_counts[process]
                = static_cast< int >( outgoing[process].size() );
            send_offsets[process] = static_cast< int >( send_buffer.size() );
            send_buffer.insert( send_buffer.end(), outgoing[process].begin(),
                outgoing[process].end() );
        }
        std::vector< int > receive_counts( nb_processes );
        // Each process learns how many doubles every other sends it before the data exchange.
        MPI_Alltoall( send_counts.data(), 1, MPI_INT, receive_counts.data(), 1,
            MPI_INT, communicator );
        std::vector< int > receive_offsets( nb_processes );
        int nb_received { 0 };
        // Prefix sums of the counts place each sender's data after that of lower ranks.
        for ( int process = 0; process < nb_processes; ++process )
        {
            receive_offsets[process] = nb_received;
            nb_received += receive_counts[process];
        }
        std::vector< double > received( nb_received );
        MPI_Alltoallv( send_buffer.data(), send_counts.data(),
            send_offsets.data(), MPI_DOUBLE, received.data(),
            receive_counts.data(), receive_offsets.data(), MPI_DOUBLE,
            communicator );

        RoutedValuePoints< dimension > routed;
        // Each record is dimension coordinates, value, weight and the owner flag, PACKED_SIZE
        // doubles in all.
        for ( std::size_t start = 0; start < received.size();
              start += PACKED_SIZE< dimension > )
        {
            DistributedValuePoint< dimension > point;
            for ( local_index_t axis = 0; axis < dimension; ++axis )
            {
                point.position.set_value( axis, received[start + axis] );
            }
            point.value = received[start + dimension];
            point.weight = received[start + dimension + 1];
            routed.touching.push_back( point );
            if ( received[start + dimension + 2] != 0. )
            {
                routed.owned.push_back( point );
            }
        }
        return routed;
    }

    // Explicit instantiations for 2 and 3 dimensions, the only ones defined here for other
    // translation units.
    template struct ProcessSlabs< 2 >;
    template struct ProcessSlabs< 3 >;
    template RoutedValuePoints< 2 > route_value_points( MPI_Comm,
        const Grid< 2 >&, const ProcessSlabs< 2 >&,
        std::span< const DistributedValuePoint< 2 > > );
    template RoutedValuePoints< 3 > route_value_points( MPI_Comm,
        const Grid< 3 >&, const ProcessSlabs< 3 >&,
        std::span< const DistributedValuePoint< 3 > > );
} // namespace quarn::detail
