#include <corvane/geometry/bounding_box.hpp>

#include <algorithm>
#include <array>
#include <cmath>

#include <corvane/geometry/triangle.hpp>

// Separating axis test: a box and a triangle are disjoint exactly when their
// projections on one of a finite set of axes are: the box axes, the edge
// normals (2D), or the triangle normal and the cross products of box axes
// with edges (3D). Coordinates are taken from the box center so that far
// away data loses no precision in the products.
namespace quarn
{
    namespace
    {
        template < index_t dimension >
        using Corners = std::array< Vector< dimension >, 3 >;

        // Whether the axis separates the triangle (corners relative to the
        // box center) from the box of the given half extents. A zero axis,
        // from a flat triangle, separates nothing.
        template < index_t dimension >
        bool separates( const Vector< dimension >& axis,
            const Corners< dimension >& corners,
            const Vector< dimension >& half )
        {
            double radius { 0 };
            for ( local_index_t k = 0; k < dimension; k++ )
            {
                radius += half.value( k ) * std::fabs( axis.value( k ) );
            }
            const auto p0 = axis.dot( corners[0] );
            const auto p1 = axis.dot( corners[1] );
            const auto p2 = axis.dot( corners[2] );
            return std::min( { p0, p1, p2 } ) > radius
                || std::max( { p0, p1, p2 } ) < -radius;
        }

        bool separated_along_normals(
            const Corners< 2 >& corners, const Vector< 2 >& half )
        {
            for ( local_index_t edge = 0; edge < 3; edge++ )
            {
                const auto direction
                    = corners[( edge + 1 ) % 3] - corners[edge];
                const Vector< 2 > normal { { -direction.value( 1 ),
                    direction.value( 0 ) } };
                if ( separates( normal, corners, half ) )
                {
                    return true;
                }
            }
            return false;
        }

        bool separated_along_normals(
            const Corners< 3 >& corners, const Vector< 3 >& half )
        {
            const std::array< Vector< 3 >, 3 > edges { corners[1] - corners[0],
                corners[2] - corners[1], corners[0] - corners[2] };
            if ( separates( edges[0].cross( edges[1] ), corners, half ) )
            {
                return true;
            }
            for ( local_index_t k = 0; k < 3; k++ )
            {
                Vector< 3 > box_axis;
                box_axis.set_value( k, 1 );
                for ( const auto& edge : edges )
                {
                    if ( separates( box_axis.cross( edge ), corners, half ) )
                    {
                        return true;
                    }
                }
            }
            return false;
        }
    } // namespace

    template < index_t dimension >
    bool BoundingBox< dimension >::intersects(
        const Triangle< dimension >& triangle ) const
    {
        if ( is_empty() )
        {
            return false;
        }
        const auto box_center = center();
        const auto half = diagonal() / 2.;
        Corners< dimension > corners;
        for ( local_index_t v = 0; v < 3; v++ )
        {
            corners[v]
                = Vector< dimension > { box_center, triangle.vertex( v ) };
        }
        for ( local_index_t k = 0; k < dimension; k++ )
        {
            const auto low = std::min( { corners[0].value( k ),
                corners[1].value( k ), corners[2].value( k ) } );
            const auto high = std::max( { corners[0].value( k ),
                corners[1].value( k ), corners[2].value( k ) } );
            if ( low > half.value( k ) || high < -half.value( k ) )
            {
                return false;
            }
        }
        return !separated_along_normals( corners, half );
    }

    template bool BoundingBox< 2 >::intersects( const Triangle< 2 >& ) const;
    template bool BoundingBox< 3 >::intersects( const Triangle< 3 >& ) const;
} // namespace quarn
