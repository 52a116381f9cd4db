/*
 * Checks detail::compute_blocks_containing_vertices on two unit hexahedra side by side along x.
 * Each mesh vertex must end up with the blocks of every hexahedron around it, and a vertex in no
 * hexahedron with none. A second computation must hand back the same attribute, with values
 * refilled from the current hexahedron blocks. Block lists are sorted before comparison, so the
 * order the function stores them in does not matter.
 */
#include "extraction/vertex_blocks.hpp"

#include <gtest/gtest.h>

#include <corvane/mesh/hybrid_solid_builder.hpp>

#include "hexahedra_fixture.hpp"

namespace
{
    using namespace quarn;
    using detail::VertexBlocks;

    // Copies the blocks of one vertex and sorts them, so comparisons ignore the order the
    // attribute keeps them in.
    std::vector< uuid > sorted( const VertexBlocks& blocks )
    {
        std::vector< uuid > values { blocks.begin(), blocks.end() };
        std::sort( values.begin(), values.end() );
        return values;
    }

    // Takes its argument by value and sorts that copy, so a braced list of expected uuids can be
    // passed straight in.
    std::vector< uuid > sorted( std::vector< uuid > values )
    {
        std::sort( values.begin(), values.end() );
        return values;
    }

    // Two hexahedra side by side along x share the 4 vertices at x = 1.
    bool on_shared_face( const Hexes& hexes, index_t vertex )
    {
        // An exact comparison is enough: the unit hexahedra are laid from the origin, so
        // shared-face coordinates are exactly 1.
        return hexes.mesh->point( vertex ).value( 0 ) == 1.;
    }

    TEST( BlocksContainingVertices, EachVertexGetsTheBlocksOfItsHexahedra )
    {
        const uuid first;
        const uuid second;
        const uuid third;
        Hexes hexes;
        test::add_hexahedra(
            hexes, Point< 3 > {}, { 2, 1, 1 }, { 1, 1, 1 }, first );
        // The second hexahedron lies in two blocks.
        hexes.hex_blocks[1] = { second, third };
        // The loop below uses this index as its bound, so the point must come after every
        // hexahedral vertex and belong to no hexahedron.
        const auto isolated = HybridSolidBuilder< 3 >::create( *hexes.mesh )
                                  ->create_point( Point< 3 > { { 5, 5, 5 } } );

        const auto attribute
            = detail::compute_blocks_containing_vertices( hexes );

        EXPECT_EQ( attribute->name(), "Blocks containing vertices" );
        EXPECT_TRUE( attribute->value( isolated ).empty() );
        for ( index_t vertex = 0; vertex < isolated; vertex++ )
        {
            const auto x = hexes.mesh->point( vertex ).value( 0 );
            // The x = 0 face touches only hexahedron 0, which lies in `first`; the x = 2 face
            // touches only hexahedron 1, which lies in `second` and `third`.
            const auto expected = on_shared_face( hexes, vertex )
                ? sorted( { first, second, third } )
                : x == 0. ? std::vector< uuid > { first }
                          : sorted( { second, third } );
            EXPECT_EQ( sorted( attribute->value( vertex ) ), expected )
                << "vertex " << vertex;
        }
    }

    TEST( BlocksContainingVertices, RefillingDropsBlocksNoLongerUsed )
    {
        const uuid first;
        const uuid second;
        Hexes hexes;
        test::add_hexahedra(
            hexes, Point< 3 > {}, { 2, 1, 1 }, { 1, 1, 1 }, first );
        const auto attribute
            = detail::compute_blocks_containing_vertices( hexes );
        // Before this, hexahedron 1 lay in `first`, so the x = 2 vertices held `first`; after
        // refilling they must hold only `second`.
        hexes.hex_blocks[1] = { second };

        const auto refilled
            = detail::compute_blocks_containing_vertices( hexes );

        // Compares the two pointers: recomputing must reuse the existing attribute rather than
        // create a new one.
        EXPECT_EQ( refilled, attribute );
        for ( index_t vertex = 0; vertex < hexes.mesh->nb_vertices(); vertex++ )
        {
            const auto x = hexes.mesh->point( vertex ).value( 0 );
            const auto expected = on_shared_face( hexes, vertex )
                ? sorted( { first, second } )
                : x == 0. ? std::vector< uuid > { first }
                          : std::vector< uuid > { second };
            EXPECT_EQ( sorted( refilled->value( vertex ) ), expected )
                << "vertex " << vertex;
        }
    }
} // namespace
