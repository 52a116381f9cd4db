/*
 * Gives 2-, 3- and 9-dimensional points a text form: their coordinates joined by single spaces.
 */
#include <corvane/geometry/point.hpp>

#include <absl/strings/str_join.h>

namespace quarn
{
    template < index_t dimension >
    std::string Point< dimension >::string() const
    {
        return absl::StrJoin( values_, " " );
    }

    template class Point< 2 >;
    template class Point< 3 >;
    template class Point< 9 >;
} // namespace quarn
