#include "cell_geometry.hpp"

#include <cmath>

#include <corvane/geometry/bounding_box.hpp>
#include <corvane/geometry/distance.hpp>
#include <corvane/geometry/tetrahedron.hpp>

namespace quarn::detail
{
    absl::InlinedVector< Point< 3 >, 8 > candidate_cell_centers(
        const TetrahedronCorners& parametric )
    {
        BoundingBox< 3 > integer_box;
        for ( const auto& point : parametric )
        {
            integer_box.add_point(
                Point< 3 > { { std::floor( point.value( 0 ) ),
                    std::floor( point.value( 1 ) ),
                    std::floor( point.value( 2 ) ) } } );
            integer_box.add_point( Point< 3 > {
                { std::ceil( point.value( 0 ) ), std::ceil( point.value( 1 ) ),
                    std::ceil( point.value( 2 ) ) } } );
        }
        const Tetrahedron tetrahedron { parametric };
        const auto& min = integer_box.min();
        const auto& max = integer_box.max();
        absl::InlinedVector< Point< 3 >, 8 > centers;
        for ( auto x = min.value( 0 ); x < max.value( 0 ); x += 1 )
        {
            for ( auto y = min.value( 1 ); y < max.value( 1 ); y += 1 )
            {
                for ( auto z = min.value( 2 ); z < max.value( 2 ); z += 1 )
                {
                    const Point< 3 > center { { x + 0.5, y + 0.5, z + 0.5 } };
                    if ( point_tetrahedron_distance( center, tetrahedron )
                        <= NEAR_CELL_DISTANCE )
                    {
                        centers.push_back( center );
                    }
                }
            }
        }
        return centers;
    }
} // namespace quarn::detail
