#pragma once

#include <algorithm>
#include <cmath>
#include <numbers>

#include <corvane/geometry/frame_transform.hpp>
#include <quarn/numerics/frame_field/frame_field.hpp>

namespace quarn::example
{
    // How smooth a frame field is: the mean angle, in degrees, between the
    // axes of the frames at the two ends of each solid edge, once the axes
    // of the second frame are matched with those of the first (up to order
    // and sign).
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
            const auto& from = frame_field.frame( a );
            const auto& to = frame_field.frame( b );
            const FrameTransform< 3 > transform { from, to };
            for ( local_index_t axis = 0; axis < 3; ++axis )
            {
                const auto matched = transform.direction( axis );
                const auto cosine = transform.orientation( matched )
                    * from.direction( axis ).normalize().dot(
                        to.direction( matched ).normalize() );
                sum += std::acos( std::clamp( cosine, -1., 1. ) );
            }
        }
        return sum / ( 3. * edges.nb_edges() ) * 180. / std::numbers::pi;
    }
} // namespace quarn::example
