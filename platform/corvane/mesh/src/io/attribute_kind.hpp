#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <typeinfo>

#include <corvane/basic/attribute_manager.hpp>
#include <corvane/geometry/point.hpp>
#include <corvane/geometry/vector.hpp>

namespace quarn::detail
{
    // The attribute value types that mesh files carry. The numbering is
    // part of the native file format: never renumber.
    enum struct AttributeKind : std::uint8_t
    {
        float64 = 0,
        int32 = 1,
        uint32 = 2,
        boolean = 3,
        point3 = 4,
        vector3 = 5
    };

    [[nodiscard]] inline std::optional< AttributeKind > attribute_kind(
        const AttributeManager& manager, std::string_view name )
    {
        const auto type = manager.attribute_type( name );
        if ( type == typeid( double ).name() )
        {
            return AttributeKind::float64;
        }
        if ( type == typeid( int ).name() )
        {
            return AttributeKind::int32;
        }
        if ( type == typeid( index_t ).name() )
        {
            return AttributeKind::uint32;
        }
        if ( type == typeid( bool ).name() )
        {
            return AttributeKind::boolean;
        }
        if ( type == typeid( Point< 3 > ).name() )
        {
            return AttributeKind::point3;
        }
        if ( type == typeid( Vector< 3 > ).name() )
        {
            return AttributeKind::vector3;
        }
        return std::nullopt;
    }

    // Names the mesh keeps for itself; files store their content otherwise.
    [[nodiscard]] inline bool is_internal_attribute( std::string_view name )
    {
        return name == "points" || name == "polyhedron_around_vertex"
            || name == "polygon_around_vertex" || name == "edges_around_vertex";
    }
} // namespace quarn::detail
