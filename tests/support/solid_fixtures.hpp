#pragma once

#include <array>
#include <memory>
#include <vector>

#include <corvane/mesh/hybrid_solid.hpp>
#include <corvane/mesh/hybrid_solid_builder.hpp>
#include <corvane/mesh/tetrahedral_solid.hpp>
#include <corvane/mesh/tetrahedral_solid_builder.hpp>

namespace quarn::test
{
    using Tetrahedra = std::vector< std::array< index_t, 4 > >;

    // A solid of the given points and tetrahedra, adjacencies computed.
    inline std::unique_ptr< TetrahedralSolid< 3 > > tetrahedral_solid(
        const std::vector< Point< 3 > >& points, const Tetrahedra& tetrahedra )
    {
        auto solid = TetrahedralSolid< 3 >::create();
        auto builder = TetrahedralSolidBuilder< 3 >::create( *solid );
        for ( const auto& point : points )
        {
            builder->create_point( point );
        }
        for ( const auto& tetrahedron : tetrahedra )
        {
            builder->create_tetrahedron( tetrahedron );
        }
        builder->compute_polyhedron_adjacencies();
        return solid;
    }

    // A box of nx x ny x nz unit cubes, each cut into the 6 positively
    // oriented tetrahedra around its main diagonal (one per order of the
    // three axes, so neighbouring cubes share their facets); vertex (i, j, k)
    // has index i + (nx + 1) (j + (ny + 1) k).
    inline std::unique_ptr< TetrahedralSolid< 3 > > box_of_tetrahedra(
        const std::array< index_t, 3 >& nb_cubes )
    {
        auto solid = TetrahedralSolid< 3 >::create();
        auto builder = TetrahedralSolidBuilder< 3 >::create( *solid );
        const auto [nx, ny, nz] = nb_cubes;
        const auto vertex = [nx, ny]( index_t i, index_t j, index_t k )
        { return i + ( nx + 1 ) * ( j + ( ny + 1 ) * k ); };
        for ( index_t k = 0; k <= nz; ++k )
        {
            for ( index_t j = 0; j <= ny; ++j )
            {
                for ( index_t i = 0; i <= nx; ++i )
                {
                    builder->create_point( Point< 3 > {
                        { double( i ), double( j ), double( k ) } } );
                }
            }
        }
        constexpr std::array< std::array< index_t, 3 >, 6 > orders {
            { { 0, 1, 2 }, { 1, 2, 0 }, { 2, 0, 1 }, { 1, 0, 2 }, { 0, 2, 1 },
                { 2, 1, 0 } }
        };
        builder->reserve_polyhedra( 6 * nx * ny * nz );
        for ( index_t k = 0; k < nz; ++k )
        {
            for ( index_t j = 0; j < ny; ++j )
            {
                for ( index_t i = 0; i < nx; ++i )
                {
                    for ( index_t o = 0; o < 6; ++o )
                    {
                        std::array< index_t, 3 > corner { i, j, k };
                        std::array< index_t, 4 > tetrahedron {};
                        tetrahedron[0] = vertex( i, j, k );
                        for ( index_t step = 0; step < 3; ++step )
                        {
                            ++corner[orders[o][step]];
                            tetrahedron[step + 1]
                                = vertex( corner[0], corner[1], corner[2] );
                        }
                        // Odd axis orders would be negatively oriented.
                        if ( o >= 3 )
                        {
                            std::swap( tetrahedron[1], tetrahedron[2] );
                        }
                        builder->create_tetrahedron( tetrahedron );
                    }
                }
            }
        }
        return solid;
    }

    // The same with n cubes along every axis.
    inline std::unique_ptr< TetrahedralSolid< 3 > > box_of_tetrahedra(
        index_t n )
    {
        return box_of_tetrahedra( { n, n, n } );
    }

    // Two unit cubes side by side along x (vertices 0..11, the cube
    // corners of x = 0, 1, 2), plus a tetrahedron apart from them at x = 5
    // (vertices 12..15). Polyhedron 0 is the cube at x in [0, 1].
    inline std::unique_ptr< HybridSolid< 3 > > two_hexahedra_and_a_tetrahedron()
    {
        auto solid = HybridSolid< 3 >::create();
        auto builder = HybridSolidBuilder< 3 >::create( *solid );
        for ( index_t k = 0; k < 2; ++k )
        {
            for ( index_t j = 0; j < 2; ++j )
            {
                for ( index_t i = 0; i < 3; ++i )
                {
                    builder->create_point( Point< 3 > {
                        { double( i ), double( j ), double( k ) } } );
                }
            }
        }
        const auto v = []( index_t i, index_t j, index_t k )
        { return i + 3 * ( j + 2 * k ); };
        for ( index_t i = 0; i < 2; ++i )
        {
            builder->create_hexahedron( { v( i, 0, 0 ), v( i + 1, 0, 0 ),
                v( i + 1, 1, 0 ), v( i, 1, 0 ), v( i, 0, 1 ), v( i + 1, 0, 1 ),
                v( i + 1, 1, 1 ), v( i, 1, 1 ) } );
        }
        const auto t0 = builder->create_point( Point< 3 > { { 5, 0, 0 } } );
        builder->create_point( Point< 3 > { { 6, 0, 0 } } );
        builder->create_point( Point< 3 > { { 5, 1, 0 } } );
        builder->create_point( Point< 3 > { { 5, 0, 1 } } );
        builder->create_tetrahedron( { t0, t0 + 1, t0 + 2, t0 + 3 } );
        return solid;
    }

    // One of each kind, glued conformally: a unit cube (polyhedron 0,
    // vertices 0..7), a pyramid on its top (apex 8 at height 1.5), a prism
    // on its side x = 1 and a tetrahedron on the pyramid's side y = 0.
    // Volumes 1, 1/6, 1/4 and 0.35/6; the facets shared are the cube's top
    // and side and the pyramid's triangle (4 5 8).
    inline std::unique_ptr< HybridSolid< 3 > > one_polyhedron_of_each_kind()
    {
        auto solid = HybridSolid< 3 >::create();
        auto builder = HybridSolidBuilder< 3 >::create( *solid );
        for ( const auto& point : { Point< 3 > { { 0, 0, 0 } },
                  Point< 3 > { { 1, 0, 0 } }, Point< 3 > { { 1, 1, 0 } },
                  Point< 3 > { { 0, 1, 0 } }, Point< 3 > { { 0, 0, 1 } },
                  Point< 3 > { { 1, 0, 1 } }, Point< 3 > { { 1, 1, 1 } },
                  Point< 3 > { { 0, 1, 1 } }, Point< 3 > { { 0.5, 0.5, 1.5 } },
                  Point< 3 > { { 1.5, 0.5, 0 } }, Point< 3 > { { 1.5, 0.5, 1 } },
                  Point< 3 > { { 0.5, -0.5, 1.2 } } } )
        {
            builder->create_point( point );
        }
        builder->create_hexahedron( { 0, 1, 2, 3, 4, 5, 6, 7 } );
        builder->create_pyramid( { 4, 5, 6, 7, 8 } );
        builder->create_prism( { 1, 9, 2, 5, 10, 6 } );
        builder->create_tetrahedron( { 4, 5, 8, 11 } );
        return solid;
    }
} // namespace quarn::test
