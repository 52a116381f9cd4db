/*
 * Explicitly instantiates Vector for dimensions 2, 3 and 9.
 */
#include <corvane/geometry/vector.hpp>

namespace quarn
{
    template class Vector< 2 >;
    template class Vector< 3 >;
    template class Vector< 9 >;
} // namespace quarn
