#include <corvane/geometry/ellipse.hpp>

#include <cmath>

namespace quarn
{
    // Along coordinate k, sum_i c_i axis_i[k] over |c| <= 1 peaks at the
    // length of the vector (axis_0[k], axis_1[k], ...), by Cauchy-Schwarz.
    template < index_t dimension >
    BoundingBox< dimension > Ellipse< dimension >::bounding_box() const
    {
        Point< dimension > extent;
        for ( local_index_t k = 0; k < dimension; k++ )
        {
            double extent2 { 0 };
            for ( const auto& axis : axes_.directions() )
            {
                extent2 += axis.value( k ) * axis.value( k );
            }
            extent.set_value( k, std::sqrt( extent2 ) );
        }
        BoundingBox< dimension > box;
        box.add_point( center_ - extent );
        box.add_point( center_ + extent );
        return box;
    }

    template class Ellipse< 2 >;
    template class Ellipse< 3 >;
} // namespace quarn
