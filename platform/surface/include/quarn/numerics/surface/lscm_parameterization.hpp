#pragma once

#include <string_view>

#include <corvane/mesh/triangulated_surface.hpp>

namespace quarn
{
    // Flattens a surface that is a topological disk by least squares
    // conformal maps: the 2D coordinates whose per-triangle map from the
    // surface is as close to a similarity as possible, summed over the
    // triangles weighted by their area.
    //
    // `name` is the name of the vertex attribute, of Point< 2 > values, that
    // receives each vertex's 2D coordinates (found or created on the
    // surface's vertex attribute manager). Two boundary vertices far apart
    // are pinned at (0, 0) and (d, 0), d their distance on the surface's
    // points, so the flat map keeps the surface's scale. Its orientation
    // follows triangle 0: triangle 0, and every triangle listed
    // consistently with it, turns counterclockwise.
    // Vertices in no triangle, and those whose only triangles have no area,
    // get (0, 0).
    //
    // A surface that is empty, closed, has several boundary loops or several
    // pieces, a non-manifold edge or vertex, or is otherwise not a disk, is
    // refused with a CorvaneException, and no attribute is created; so is a
    // disk whose triangles all have no area.
    //
    // A million triangles take a few seconds on two cores and about 1 GiB:
    // the system is solved directly, its halves on two threads.
    void compute_LSCM_parameterization(
        const TriangulatedSurface< 3 >& surface, std::string_view name );
} // namespace quarn
