#pragma once

#include <algorithm>
#include <vector>

#include <absl/container/inlined_vector.h>
#include <absl/types/span.h>

#include <corvane/basic/common.hpp>

namespace quarn::detail
{
    // The elements (tetrahedra or polygons) using each vertex of a mesh,
    // kept by the modifier itself so that finding the elements around a
    // split edge or facet does not depend on the mesh's adjacencies.
    class VertexIncidence
    {
    public:
        void add( index_t element, absl::Span< const index_t > vertices )
        {
            for ( const auto vertex : vertices )
            {
                if ( vertex >= elements_.size() )
                {
                    elements_.resize( vertex + 1 );
                }
                elements_[vertex].push_back( element );
            }
        }

        void remove( index_t element, absl::Span< const index_t > vertices )
        {
            for ( const auto vertex : vertices )
            {
                auto& around = elements_[vertex];
                around.erase(
                    std::remove( around.begin(), around.end(), element ),
                    around.end() );
            }
        }

        [[nodiscard]] absl::Span< const index_t > around( index_t vertex ) const
        {
            if ( vertex >= elements_.size() )
            {
                return {};
            }
            return elements_[vertex];
        }

    private:
        std::vector< absl::InlinedVector< index_t, 8 > > elements_;
    };
} // namespace quarn::detail
