#pragma once

#include <utility>

#include <corvane/basic/common.hpp>
#include <corvane/model/component_type.hpp>

namespace quarn
{
    // A vertex of one component's mesh: the handle by which model-wide
    // unique vertices reach the component meshes.
    struct ComponentMeshVertex
    {
        ComponentMeshVertex() = default;
        ComponentMeshVertex( ComponentID component, index_t vertex_id )
            : component_id( std::move( component ) )
            , vertex( vertex_id )
        {
        }

        friend bool operator==(
            const ComponentMeshVertex&, const ComponentMeshVertex& )
            = default;

        template < typename H >
        friend H AbslHashValue( H hash, const ComponentMeshVertex& cmv )
        {
            return H::combine(
                std::move( hash ), cmv.component_id, cmv.vertex );
        }

        ComponentID component_id;
        index_t vertex { NO_ID };
    };
} // namespace quarn
