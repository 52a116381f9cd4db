#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include <absl/container/flat_hash_map.h>
#include <absl/container/inlined_vector.h>

#include <corvane/basic/attribute.hpp>
#include <corvane/basic/uuid.hpp>
#include <corvane/geometry/point.hpp>
#include <corvane/mesh/mesh_element.hpp>
#include <quarn/numerics/frame_field/frame_field.hpp>

#include "../parameterization/parametric_charts.hpp"
#include "cell_geometry.hpp"

namespace quarn::detail
{
    // Whether a tetrahedron has no singular facet. Looked up through the
    // solid's facets on each call, or read from a table filled once when
    // many walks will ask about the same tetrahedra.
    class RegularTetrahedra
    {
    public:
        RegularTetrahedra( const TetrahedralSolid< 3 >& solid,
            const ReadOnlyAttribute< bool >& singularities );

        // Answers every later query from a table of the whole solid.
        void tabulate();

        [[nodiscard]] bool operator()( index_t tetrahedron ) const
        {
            return table_.empty() ? look_up( tetrahedron )
                                  : table_[tetrahedron] != 0;
        }

    private:
        [[nodiscard]] bool look_up( index_t tetrahedron ) const;

        const TetrahedralSolid< 3 >& solid_;
        const ReadOnlyAttribute< bool >& singularities_;
        std::vector< std::uint8_t > table_;
    };

    // Follows one unit cell of parametric space through the solid, from a
    // seed tetrahedron, breadth first across the facets the cell touches,
    // unfolding each reached tetrahedron into the seed's chart. Its working
    // containers keep their capacity from one cell to the next, so that one
    // locator serves many cells without allocating.
    class CellCornerLocator
    {
    public:
        CellCornerLocator( const FrameField& frame_field,
            const ReadOnlyAttribute< TetrahedronCorners >& corners,
            const RegularTetrahedra& regular );

        // The world positions of the 8 corners of the cell centred at
        // `cell_center` in the seed's chart, in hexahedron vertex order;
        // nothing when a corner is not found in `block` (tetrahedra next to
        // a singular facet are not entered), when a facet met on the way is
        // degenerate in parametric space, or when the walk met a singular
        // tetrahedron and the cell is not well shaped.
        [[nodiscard]] std::optional< CellCorners > locate( index_t tetrahedron,
            const uuid& block, const Point< 3 >& cell_center );

    private:
        // Marks in `found`, with their world positions, the corners not yet
        // found that lie in (or within NEAR_CELL_DISTANCE of) the
        // tetrahedron's chart.
        void find_corners( index_t tetrahedron, const TetrahedronCorners& chart,
            const CellCorners& cell_corners, CellCorners& world_corners,
            std::uint8_t& found ) const;

        // The chart of `neighbour`, across the facet of `current` with these
        // local vertices, moved into the seed's chart; nothing when either
        // copy of the shared triangle is degenerate.
        [[nodiscard]] std::optional< TetrahedronCorners > unfold(
            index_t current, const std::array< local_index_t, 3 >& facet,
            const TetrahedronCorners& chart, index_t neighbour ) const;

        const FrameField& frame_field_;
        const ReadOnlyAttribute< TetrahedronCorners >& corners_;
        const RegularTetrahedra& regular_;
        // Local vertices of each local facet, the same for all tetrahedra.
        std::array< std::array< local_index_t, 3 >, 4 > facet_vertex_ids_ {};

        // Reached tetrahedra in breadth-first order; those past the cursor
        // of a walk are still queued. Each has its chart at the same
        // position of charts_, and reached_ finds that position.
        absl::InlinedVector< index_t, 10 > visited_;
        std::vector< TetrahedronCorners > charts_;
        absl::flat_hash_map< index_t, index_t > reached_;
    };
} // namespace quarn::detail
