#include "implicit_memory.hpp"

#include <cmath>
#include <cstddef>

namespace
{
    constexpr double MIB = 1024. * 1024.;

    // Peak resident set of quarn-implicit with the curvature rows applied
    // as a stencil, measured with /usr/bin/time (random points, fixed
    // smoothing): 3D 1 030 301 nodes 240 MiB, 8 120 601 nodes 1608 MiB,
    // 100 328 400 nodes 17.25 GiB, fitted by a part per node and a part
    // per node near the borders, where the first coarse level stores its
    // rows whole (about n^(2/3) such nodes in 3D, n^(1/2) in 2D); rounded
    // up. 2D 1 001 000 nodes 182 MiB, 3 997 998 nodes 688 MiB.
    constexpr double FIXED_BYTES = 40 * MIB;
    constexpr double BYTES_PER_NODE_3D = 180.;
    constexpr double BYTES_PER_BORDER_NODE_3D = 6500.;
    constexpr double BYTES_PER_NODE_2D = 180.;
    constexpr double BYTES_PER_BORDER_NODE_2D = 6500.;
    // Rows near data are stored whole on the first coarse level too: the
    // dense picks (20 000 points, 3 009 732 nodes, 782 to 799 MiB) exceed
    // the above by 5 to 6 KB a point.
    constexpr double BYTES_PER_POINT = 8000.;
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

    // Bytes of one solve on a grid of that many nodes.
    double solve_bytes( quarn::index_t dimension, double nodes )
    {
        const auto border_nodes = std::pow(
            nodes, ( dimension - 1. ) / static_cast< double >( dimension ) );
        return dimension == 3
            ? BYTES_PER_NODE_3D * nodes + BYTES_PER_BORDER_NODE_3D * border_nodes
            : BYTES_PER_NODE_2D * nodes + BYTES_PER_BORDER_NODE_2D * border_nodes;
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
        std::size_t nb_points, bool automatic_smoothing )
    {
        return FIXED_BYTES
            + ( automatic_smoothing ? AUTOMATIC_SMOOTHING_RATIO : 1. )
            * ( solve_bytes( dimension, nb_nodes( cells ) )
                + BYTES_PER_POINT * static_cast< double >( nb_points ) );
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
        const std::array< index_t, 2 >&, std::size_t, bool );
    template double implicit_peak_bytes< 3 >(
        const std::array< index_t, 3 >&, std::size_t, bool );
    template double distributed_peak_bytes_per_process< 2 >(
        const std::array< index_t, 2 >&, int );
    template double distributed_peak_bytes_per_process< 3 >(
        const std::array< index_t, 3 >&, int );
} // namespace quarn::apps
