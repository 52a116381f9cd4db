#include "implicit_memory.hpp"

namespace
{
    constexpr double MIB = 1024. * 1024.;

    // Libraries, threads and the input (measured: a 2D grid of 257² nodes
    // peaks at about 40 MiB).
    constexpr double FIXED_BYTES = 40 * MIB;
    // quarn-implicit, from the peak resident set of runs on the built-in
    // sample: 3D 100³ cells 1197 MiB, 160³ 4870 MiB (about 1.16 GiB per
    // million nodes); 2D PER_NODE_2D.
    constexpr double BYTES_PER_NODE_3D = 1190.;
    constexpr double BYTES_PER_NODE_2D = 600.;
    // quarn-implicit-mpi on two processes: 1.29 GiB per million nodes of a
    // process's share (ghost layers and parallel Galerkin products add about
    // 15 % to the single-process cost); 2D scaled alike.
    constexpr double DISTRIBUTED_RATIO = 1.15;

    template < quarn::index_t dimension >
    double nb_nodes( const std::array< quarn::index_t, dimension >& cells )
    {
        double nodes { 1 };
        for ( const auto count : cells )
        {
            nodes *= static_cast< double >( count ) + 1.;
        }
        return nodes;
    }

    constexpr double bytes_per_node( quarn::index_t dimension )
    {
        return dimension == 3 ? BYTES_PER_NODE_3D : BYTES_PER_NODE_2D;
    }
} // namespace

namespace quarn::apps
{
    template < index_t dimension >
    double implicit_peak_bytes( const std::array< index_t, dimension >& cells )
    {
        return FIXED_BYTES + bytes_per_node( dimension ) * nb_nodes( cells );
    }

    template < index_t dimension >
    double distributed_peak_bytes_per_process(
        const std::array< index_t, dimension >& cells, int nb_processes )
    {
        return FIXED_BYTES
            + DISTRIBUTED_RATIO * bytes_per_node( dimension ) * nb_nodes( cells )
            / nb_processes;
    }

    template double implicit_peak_bytes< 2 >( const std::array< index_t, 2 >& );
    template double implicit_peak_bytes< 3 >( const std::array< index_t, 3 >& );
    template double distributed_peak_bytes_per_process< 2 >(
        const std::array< index_t, 2 >&, int );
    template double distributed_peak_bytes_per_process< 3 >(
        const std::array< index_t, 3 >&, int );
} // namespace quarn::apps
