#include "implicit_memory.hpp"

#include <cstddef>

namespace
{
    constexpr double MIB = 1024. * 1024.;

    // Peak resident set of quarn-implicit on the built-in sample, measured
    // with /usr/bin/time, with the curvature rows applied as a stencil:
    // 3D 897 688 nodes 245 MiB, 2D 790 790 nodes 176 MiB, so about 280 and
    // 230 bytes per node over a fixed part (libraries, threads, input) of
    // 10 to 30 MiB; rounded up for denser data and more iterations.
    constexpr double FIXED_BYTES = 40 * MIB;
    constexpr double BYTES_PER_NODE_3D = 320.;
    constexpr double BYTES_PER_NODE_2D = 260.;
    // The automatic smoothing keeps one solver per cross-validation fold,
    // with its multigrid levels, besides the final solve: on the built-in
    // sample (3D, 240 825 nodes) 177 MB against 81 MB for a fixed factor,
    // about 2.3 times the cost per node. Measured on that grid only.
    constexpr double AUTOMATIC_SMOOTHING_RATIO = 2.5;
    // The distributed solver still stores the assembled rows: 3D 240 825
    // nodes 300 MiB, 897 688 nodes 1038 MiB; 2D 790 790 nodes 445 MiB,
    // 3 159 579 nodes 1743 MiB, about 1180 and 575 bytes per node.
    constexpr double ASSEMBLED_BYTES_PER_NODE_3D = 1180.;
    constexpr double ASSEMBLED_BYTES_PER_NODE_2D = 580.;
    // quarn-implicit-mpi: 1.29 GiB per million nodes of a process's share
    // on two processes against 1.12 on one (src/distributed/README.md): the
    // ghost layers and the parallel Galerkin products add about 15 %.
    constexpr double DISTRIBUTED_RATIO = 1.15;

    template < std::size_t dimension >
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

    constexpr double assembled_bytes_per_node( quarn::index_t dimension )
    {
        return dimension == 3 ? ASSEMBLED_BYTES_PER_NODE_3D
                              : ASSEMBLED_BYTES_PER_NODE_2D;
    }
} // namespace

namespace quarn::apps
{
    template < index_t dimension >
    double implicit_peak_bytes( const std::array< index_t, dimension >& cells,
        bool automatic_smoothing )
    {
        return FIXED_BYTES
            + ( automatic_smoothing ? AUTOMATIC_SMOOTHING_RATIO : 1. )
            * bytes_per_node( dimension ) * nb_nodes( cells );
    }

    template < index_t dimension >
    double distributed_peak_bytes_per_process(
        const std::array< index_t, dimension >& cells, int nb_processes )
    {
        return FIXED_BYTES
            + DISTRIBUTED_RATIO * assembled_bytes_per_node( dimension )
            * nb_nodes( cells ) / nb_processes;
    }

    template double implicit_peak_bytes< 2 >(
        const std::array< index_t, 2 >&, bool );
    template double implicit_peak_bytes< 3 >(
        const std::array< index_t, 3 >&, bool );
    template double distributed_peak_bytes_per_process< 2 >(
        const std::array< index_t, 2 >&, int );
    template double distributed_peak_bytes_per_process< 3 >(
        const std::array< index_t, 3 >&, int );
} // namespace quarn::apps
