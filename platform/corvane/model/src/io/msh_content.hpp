#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <absl/container/flat_hash_map.h>

#include <corvane/basic/common.hpp>
#include <corvane/geometry/point.hpp>

namespace quarn::detail
{
    // One elementary entity of a MSH file and the elements classified on
    // it. Nodes are indices into MshContent's node arrays.
    struct MshEntity
    {
        std::int32_t tag { 0 };
        std::vector< std::int32_t > physical_tags;
        // Indices, among the entities one dimension below, of the distinct
        // bounding entities in file order (orientation signs dropped).
        std::vector< index_t > boundaries;
        // Element e spans element_nodes[element_offsets[e]] up to the next
        // offset.
        std::vector< index_t > element_nodes;
        std::vector< index_t > element_offsets { 0 };

        [[nodiscard]] index_t nb_elements() const
        {
            return static_cast< index_t >( element_offsets.size() - 1 );
        }
    };

    // What a MSH file holds, before it becomes a model: entities per
    // dimension in file order, physical names, nodes in file order.
    struct MshContent
    {
        std::array< std::vector< MshEntity >, 4 > entities;
        std::array< absl::flat_hash_map< std::int32_t, index_t >, 4 >
            entity_index;
        absl::flat_hash_map< std::pair< std::int32_t, std::int32_t >,
            std::string >
            physical_names;
        std::vector< std::uint64_t > node_tags;
        std::vector< Point< 3 > > node_points;
    };
} // namespace quarn::detail
