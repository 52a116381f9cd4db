#pragma once

#include <string>
#include <vector>

#include <absl/functional/function_ref.h>

#include <corvane/model/brep.hpp>

namespace quarn
{
    // Checks that the components of a model fit together, and returns one
    // readable line per problem found (empty: consistent):
    // - every component mesh vertex is linked to an existing unique vertex,
    //   and the unique vertices list exactly the vertices linked to them;
    // - the vertices of each unique vertex lie at one point, within 1e-8 of
    //   the model's size;
    // - no polyhedron is inverted or flat (volume not above 1e-12 of the
    //   cube of its box diagonal);
    // - every facet on the border of a block mesh (a facet no other
    //   polyhedron of the block shares) is a polygon, by unique vertices, of
    //   one of the block's boundary or internal surfaces;
    // - every line edge is, by unique vertices, a polygon edge of each
    //   surface the line bounds or is embedded in.
    // After 20 problems of one kind, the others of that kind are counted in
    // one last line.
    [[nodiscard]] std::vector< std::string > check_brep_consistency(
        const BRep& brep );

    // The same, with the polyhedra of the block meshes that take part
    // chosen by the caller (for instance those a split left active); the
    // others are ignored by the volume and border checks.
    [[nodiscard]] std::vector< std::string > check_brep_consistency(
        const BRep& brep,
        absl::FunctionRef< bool( const Block3D&, index_t ) >
            is_polyhedron_checked );
} // namespace quarn
