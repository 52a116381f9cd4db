#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>
#include <random>
#include <utility>
#include <vector>

#include <quarn/numerics/core/linear_solver.hpp>

// Least-squares systems shaped like those of a frame field on a tetrahedral
// mesh: on any mesh graph, or on the edges of a cube of n³ vertices cut
// into tetrahedra (the 6 around each cube's main diagonal), the vertices
// numbered in a random order as a mesh generator would leave them.
namespace quarn::test
{
    // The vertices and edges of a tetrahedral mesh, with the unit normals
    // of the boundary faces each vertex lies on (none inside).
    struct MeshGraph
    {
        std::vector< std::array< double, 3 > > positions;
        std::vector< std::pair< index_t, index_t > > edges;
        std::vector< std::vector< std::array< double, 3 > > > normals;

        [[nodiscard]] index_t nb_vertices() const
        {
            return static_cast< index_t >( positions.size() );
        }
    };

    inline MeshGraph lattice_mesh( index_t n, unsigned seed )
    {
        MeshGraph mesh;
        const auto nb_vertices = n * n * n;
        std::vector< index_t > vertex_of( nb_vertices );
        std::iota( vertex_of.begin(), vertex_of.end(), 0 );
        std::mt19937 random { seed };
        std::shuffle( vertex_of.begin(), vertex_of.end(), random );
        mesh.positions.resize( nb_vertices );
        mesh.normals.resize( nb_vertices );
        const auto id = [n]( index_t i, index_t j, index_t k )
        { return i + n * ( j + n * k ); };
        const std::array< std::array< index_t, 3 >, 7 > offsets { { { 1, 0, 0 },
            { 0, 1, 0 }, { 0, 0, 1 }, { 1, 1, 0 }, { 1, 0, 1 }, { 0, 1, 1 },
            { 1, 1, 1 } } };
        for ( index_t k = 0; k < n; k++ )
        {
            for ( index_t j = 0; j < n; j++ )
            {
                for ( index_t i = 0; i < n; i++ )
                {
                    const auto vertex = vertex_of[id( i, j, k )];
                    const std::array< index_t, 3 > lattice { i, j, k };
                    for ( index_t axis = 0; axis < 3; axis++ )
                    {
                        mesh.positions[vertex][axis]
                            = static_cast< double >( lattice[axis] );
                        if ( lattice[axis] == 0 || lattice[axis] + 1 == n )
                        {
                            std::array< double, 3 > normal {};
                            normal[axis] = lattice[axis] == 0 ? -1. : 1.;
                            mesh.normals[vertex].push_back( normal );
                        }
                    }
                    for ( const auto& d : offsets )
                    {
                        if ( i + d[0] < n && j + d[1] < n && k + d[2] < n )
                        {
                            mesh.edges.emplace_back( vertex,
                                vertex_of[id( i + d[0], j + d[1], k + d[2] )] );
                        }
                    }
                }
            }
        }
        return mesh;
    }

    // Nine copies of the edge Laplacian tied at the boundary vertices: the
    // 9 unknowns of such a vertex must lie in the plane c + s a + t b
    // spanned by two free variables (s, t), with weight 100, a, b and c
    // being columns of a random rotation of that vertex. Variables: 9 per
    // vertex, then the free pairs of the boundary vertices in vertex order.
    struct AlignedHarmonicSystem
    {
        static constexpr index_t SIZE = 9;
        static constexpr double WEIGHT = 100;

        const MeshGraph& mesh;
        std::vector< index_t > aligned;

        explicit AlignedHarmonicSystem( const MeshGraph& graph )
            : mesh( graph )
        {
            for ( index_t v = 0; v < mesh.nb_vertices(); v++ )
            {
                if ( !mesh.normals[v].empty() )
                {
                    aligned.push_back( v );
                }
            }
        }

        [[nodiscard]] index_t nb_variables() const
        {
            return SIZE * mesh.nb_vertices()
                + 2 * static_cast< index_t >( aligned.size() );
        }

        void fill( LinearSolver& solver, unsigned seed ) const
        {
            const auto nb_edges = static_cast< index_t >( mesh.edges.size() );
            const auto nb_aligned = static_cast< index_t >( aligned.size() );
            solver.create_system( SIZE * ( nb_edges + nb_aligned ) );
            index_t row { 0 };
            for ( const auto& [a, b] : mesh.edges )
            {
                for ( index_t j = 0; j < SIZE; j++ )
                {
                    solver.add_coefficient( row, SIZE * a + j, -1. );
                    solver.add_coefficient( row, SIZE * b + j, 1. );
                    row++;
                }
            }
            std::mt19937 random { seed };
            std::normal_distribution< double > normal;
            const auto free_variables = SIZE * mesh.nb_vertices();
            for ( index_t i = 0; i < nb_aligned; i++ )
            {
                // Three orthonormal columns of a random rotation.
                std::array< std::array< double, SIZE >, 3 > columns;
                for ( index_t c = 0; c < 3; c++ )
                {
                    auto& column = columns[c];
                    for ( auto& value : column )
                    {
                        value = normal( random );
                    }
                    for ( index_t previous = 0; previous < c; previous++ )
                    {
                        double dot { 0 };
                        for ( index_t j = 0; j < SIZE; j++ )
                        {
                            dot += column[j] * columns[previous][j];
                        }
                        for ( index_t j = 0; j < SIZE; j++ )
                        {
                            column[j] -= dot * columns[previous][j];
                        }
                    }
                    double norm2 { 0 };
                    for ( const auto value : column )
                    {
                        norm2 += value * value;
                    }
                    for ( auto& value : column )
                    {
                        value /= std::sqrt( norm2 );
                    }
                }
                const auto vertex = aligned[i];
                for ( index_t j = 0; j < SIZE; j++ )
                {
                    solver.add_coefficient( row, SIZE * vertex + j, WEIGHT );
                    solver.add_coefficient( row, free_variables + 2 * i,
                        WEIGHT * std::sqrt( 5. / 12. ) * columns[0][j] );
                    solver.add_coefficient( row, free_variables + 2 * i + 1,
                        WEIGHT * std::sqrt( 5. / 12. ) * columns[1][j] );
                    solver.add_rhs(
                        row, WEIGHT * std::sqrt( 7. / 12. ) * columns[2][j] );
                    row++;
                }
            }
        }
    };

    // Three coupled copies of a connection Laplacian, one complex number
    // (a pair of unknowns) per vertex and frame axis: for each edge (a, b)
    // and axis k of a, e^(iθ) z(a, k) = z(b, m), conjugated when the axes
    // match with opposite signs. Each vertex labels the three coordinate
    // axes in its own random order and signs, and θ follows a smooth
    // parameterization of one period per `period` length units, plus noise
    // that makes the connection curl. At a boundary vertex, the pair of an
    // axis within 22.5° of a face normal is locked to (1, 0).
    struct ConnectionSystem
    {
        static constexpr index_t SIZE = 6;

        const MeshGraph& mesh;
        double period { 4 };
        double noise { 0.1 };

        [[nodiscard]] index_t nb_variables() const
        {
            return SIZE * mesh.nb_vertices();
        }

        void fill( LinearSolver& solver, unsigned seed ) const
        {
            std::mt19937 random { seed };
            const auto nb_vertices = mesh.nb_vertices();
            // Lattice axis of each local axis, and its sign.
            std::vector< std::array< index_t, 3 > > axis_of( nb_vertices );
            std::vector< std::array< double, 3 > > sign_of( nb_vertices );
            std::uniform_int_distribution< int > coin { 0, 1 };
            for ( index_t v = 0; v < nb_vertices; v++ )
            {
                axis_of[v] = { 0, 1, 2 };
                std::shuffle( axis_of[v].begin(), axis_of[v].end(), random );
                for ( auto& sign : sign_of[v] )
                {
                    sign = coin( random ) == 0 ? -1. : 1.;
                }
            }
            for ( index_t v = 0; v < nb_vertices; v++ )
            {
                for ( index_t k = 0; k < 3; k++ )
                {
                    bool aligned { false };
                    for ( const auto& normal : mesh.normals[v] )
                    {
                        aligned = aligned
                            || std::abs( normal[axis_of[v][k]] )
                                > 0.9238795325112867;
                    }
                    if ( aligned )
                    {
                        solver.set_variable( SIZE * v + 2 * k, 1. );
                        solver.set_variable( SIZE * v + 2 * k + 1, 0. );
                        solver.lock_variable( SIZE * v + 2 * k );
                        solver.lock_variable( SIZE * v + 2 * k + 1 );
                    }
                }
            }
            std::normal_distribution< double > perturbation { 0., noise };
            const auto nb_edges = static_cast< index_t >( mesh.edges.size() );
            solver.create_system( SIZE * nb_edges );
            constexpr double TWO_PI = 6.283185307179586;
            for ( index_t e = 0; e < nb_edges; e++ )
            {
                const auto [a, b] = mesh.edges[e];
                for ( index_t k = 0; k < 3; k++ )
                {
                    const auto axis = axis_of[a][k];
                    index_t m { 0 };
                    while ( axis_of[b][m] != axis )
                    {
                        m++;
                    }
                    const auto orientation = sign_of[a][k] * sign_of[b][m];
                    const auto step
                        = mesh.positions[b][axis] - mesh.positions[a][axis];
                    const auto theta = TWO_PI * sign_of[a][k] * step / period
                        + perturbation( random );
                    const auto r = SIZE * e + 2 * k;
                    const auto ca = SIZE * a + 2 * k;
                    const auto cb = SIZE * b + 2 * m;
                    solver.add_coefficient( r, ca, std::cos( theta ) );
                    solver.add_coefficient( r, ca + 1, -std::sin( theta ) );
                    solver.add_coefficient( r + 1, ca, std::sin( theta ) );
                    solver.add_coefficient( r + 1, ca + 1, std::cos( theta ) );
                    solver.add_coefficient( r, cb, -1. );
                    solver.add_coefficient( r + 1, cb + 1, -orientation );
                }
            }
        }
    };
} // namespace quarn::test
