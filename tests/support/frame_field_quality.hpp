#pragma once

#include <algorithm>
#include <cmath>
#include <numbers>

#include <quarn/numerics/frame_field/frame_field.hpp>

namespace quarn::test
{
    // The angle, in degrees, between a direction and the frame axis nearest
    // to it (up to sign).
    inline double angle_to_nearest_axis_degrees(
        const Frame< 3 >& frame, const Vector< 3 >& direction )
    {
        double best { 0 };
        for ( local_index_t axis = 0; axis < 3; ++axis )
        {
            best = std::max( best,
                std::abs( frame.direction( axis ).normalize().dot(
                    direction.normalize() ) ) );
        }
        return std::acos( std::min( best, 1. ) ) * 180. / std::numbers::pi;
    }

    // How smooth a frame field is: the mean, over the solid's edges and the
    // axes of the frame at one end, of the angle to the nearest axis of the
    // frame at the other end, in degrees.
    inline double mean_neighbour_angle_degrees( const FrameField& frame_field )
    {
        const auto& edges = frame_field.solid().edges();
        if ( edges.nb_edges() == 0 )
        {
            return 0;
        }
        double sum { 0 };
        for ( index_t e = 0; e < edges.nb_edges(); ++e )
        {
            const auto& [a, b] = edges.edge_vertices( e );
            for ( local_index_t axis = 0; axis < 3; ++axis )
            {
                sum += angle_to_nearest_axis_degrees( frame_field.frame( b ),
                    frame_field.frame( a ).direction( axis ) );
            }
        }
        return sum / ( 3. * edges.nb_edges() );
    }
} // namespace quarn::test
