#include "filling/pyramid_placement.hpp"

#include <array>
#include <vector>

#include <gtest/gtest.h>

#include <quarn/numerics/frame_field/internal/hex_dominant_filling.hpp>

namespace quarn::detail
{
    namespace
    {
        // Two unit squares facing each other across a gap, each listed so
        // that its normal points at the other: (0 to 3) at z = 0, (4 to 7)
        // at z = gap.
        struct FacingSquares
        {
            explicit FacingSquares( double gap ) : vertices { BRep {}, BRep {} }
            {
                for ( const auto z : { 0., gap } )
                {
                    vertices.add( { 0, 0, z } );
                    vertices.add( { 1, 0, z } );
                    vertices.add( { 1, 1, z } );
                    vertices.add( { 0, 1, z } );
                }
            }

            PyramidPlacement place()
            {
                return place_pyramids(
                    vertices, { { 0, 1, 2, 3 }, { 4, 7, 6, 5 } }, {} );
            }

            double apex_height( const PyramidPlacement& placement, index_t q ) const
            {
                return vertices.points[placement.apexes[q]][2];
            }

            CavityVertices vertices;
        };
    } // namespace

    TEST( PyramidPlacement, LowersWhatWouldCutAndReportsWhatCutsAtEveryHeight )
    {
        if ( !internal::can_fill_hexahedral_cavities() )
        {
            GTEST_SKIP() << "built without the constrained tetrahedralization";
        }
        {
            // Far apart: both at the full height, 0.4 times the side.
            FacingSquares squares { 2 };
            const auto placement = squares.place();
            EXPECT_TRUE( placement.cutting.empty() );
            EXPECT_EQ( placement.nb_lowered, 0u );
            EXPECT_DOUBLE_EQ( squares.apex_height( placement, 0 ), 0.4 );
            EXPECT_DOUBLE_EQ( squares.apex_height( placement, 1 ), 1.6 );
        }
        {
            // Half a side apart: the first keeps clear of the other square,
            // the second of the first pyramid; their apexes do not cross.
            FacingSquares squares { 0.5 };
            const auto placement = squares.place();
            EXPECT_TRUE( placement.cutting.empty() );
            EXPECT_EQ( placement.nb_lowered, 2u );
            EXPECT_DOUBLE_EQ( squares.apex_height( placement, 0 ), 0.25 );
            EXPECT_DOUBLE_EQ( squares.apex_height( placement, 1 ), 0.35 );
        }
        {
            // Closer than the lowest apex: the first cuts the other's base
            // at every height and gives way; the second no longer meets it.
            FacingSquares squares { 0.03 };
            const auto placement = squares.place();
            EXPECT_EQ( placement.cutting, ( std::vector< index_t > { 0 } ) );
            EXPECT_TRUE( placement.unplaceable.empty() );
            EXPECT_DOUBLE_EQ( squares.apex_height( placement, 1 ), 0.03 - 0.4 );
        }
    }
} // namespace quarn::detail
