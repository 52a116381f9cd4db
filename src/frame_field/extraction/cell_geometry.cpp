/*
 * Lists the unit cells of parametric space whose centres lie within NEAR_CELL_DISTANCE of one
 * tetrahedron's parametric image. candidate_cell_centers rounds each corner down and up into an
 * integer box and hands it to check_cell_range, which throws before any loop runs. It then visits
 * every cell of that box and keeps the centres close enough to the tetrahedron.
 */
#include "cell_geometry.hpp"

#include <cmath>

#include <corvane/basic/corvane_exception.hpp>
#include <corvane/geometry/bounding_box.hpp>
#include <corvane/geometry/distance.hpp>
#include <corvane/geometry/tetrahedron.hpp>

namespace quarn::detail
{
    namespace
    {
        // The loops below step by 1 through the box: a coordinate that is
        // not finite, or too large for a step of 1 to change it, would never
        // end them, and a huge box would run for hours.
        void check_cell_range( const TetrahedronCorners& parametric,
            const BoundingBox< 3 >& integer_box )
        {
            // Counted in double, so three large spans multiply without overflowing an integer
            // before the comparison.
            double nb_cells { 1 };
            bool far { false };
            for ( local_index_t axis = 0; axis < 3; axis++ )
            {
                for ( const auto& point : parametric )
                {
                    if ( !std::isfinite( point.value( axis ) ) )
                    {
                        throw CorvaneException {
                            "[FrameFieldParameterization::extract_elements] A "
                            "parametric coordinate is not finite"
                        };
                    }
                }
                const auto low = integer_box.min().value( axis );
                const auto high = integer_box.max().value( axis );
                // Each span is whole cells: corners with x from 0.2 to 2.7 give a box from 0 to 3,
                // so 3 cells along x.
                nb_cells *= high - low;
                // Large indices are refused even for a small box, which keeps every x += 1 far
                // from magnitudes where adding 1 is lost to rounding.
                far = far || std::abs( low ) > MAX_CELL_INDEX
                    || std::abs( high ) > MAX_CELL_INDEX;
            }
            if ( far || nb_cells > MAX_CELLS_PER_TETRAHEDRON )
            {
                throw CorvaneException {
                    "[FrameFieldParameterization::extract_elements] A "
                    "tetrahedron spans more than ",
                    MAX_CELLS_PER_TETRAHEDRON,
                    " parametric cells: the target size is far too small for "
                    "the tetrahedra"
                };
            }
        }
    } // namespace

    absl::InlinedVector< Point< 3 >, 8 > candidate_cell_centers(
        const TetrahedronCorners& parametric )
    {
        BoundingBox< 3 > integer_box;
        for ( const auto& point : parametric )
        {
            // A corner at (1.3, 2, -0.4) adds (1, 2, -1) and (2, 2, 0), so the box covers every
            // cell the corner touches.
            integer_box.add_point(
                Point< 3 > { { std::floor( point.value( 0 ) ),
                    std::floor( point.value( 1 ) ),
                    std::floor( point.value( 2 ) ) } } );
            integer_box.add_point( Point< 3 > {
                { std::ceil( point.value( 0 ) ), std::ceil( point.value( 1 ) ),
                    std::ceil( point.value( 2 ) ) } } );
        }
        check_cell_range( parametric, integer_box );
        const Tetrahedron tetrahedron { parametric };
        const auto& min = integer_box.min();
        const auto& max = integer_box.max();
        absl::InlinedVector< Point< 3 >, 8 > centers;
        // The bounds are half open: a box from 0 to 3 yields centres 0.5, 1.5 and 2.5.
        for ( auto x = min.value( 0 ); x < max.value( 0 ); x += 1 )
        {
            for ( auto y = min.value( 1 ); y < max.value( 1 ); y += 1 )
            {
                for ( auto z = min.value( 2 ); z < max.value( 2 ); z += 1 )
                {
                    const Point< 3 > center { { x + 0.5, y + 0.5, z + 0.5 } };
                    // A distance rather than a containment test keeps centres that fall just
                    // outside through rounding.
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
