#pragma once

#include <memory>
#include <vector>

#include <corvane/geometry/point.hpp>
#include <corvane/geometry/vector.hpp>
#include <corvane/model/brep.hpp>

namespace quarn
{
    // Point-in-block queries by ray casting against the boundary surfaces of
    // a block (its internal surfaces do not count). The surfaces' polygons
    // are indexed once, at construction: the model must not change while
    // the object is used. Queries are const and may run from several
    // threads at once.
    //
    // A block is a closed set: a point within a tolerance (1e-9 of the
    // model's size) of one of its boundary surfaces is inside, so a point
    // on a surface shared by two blocks is inside both.
    //
    // Rays are cast in a fixed list of directions, in turn. A ray that
    // passes within the tolerance of a polygon's edge or vertex, or runs
    // along a polygon's plane, is discarded, and the next direction is
    // tried; the answer is the parity of the crossings of the first clean
    // ray, confirmed by a second one, with a third deciding when they differ
    // (this only happens on surfaces that do not close the block).
    class BRepRayTracing
    {
    public:
        // Well-spread directions, none along an axis or a face or cube
        // diagonal, so that rays rarely graze the edges of meshes built on
        // grids.
        explicit BRepRayTracing( const BRep& brep );
        // Casts rays in `ray_directions` first (unit or not; a zero one
        // raises the Point division error), then, until two clean rays
        // agree, in 64 pseudo-random directions of a fixed sequence. A
        // point no clean ray could decide is taken as outside.
        BRepRayTracing(
            const BRep& brep, std::vector< Vector< 3 > > ray_directions );
        BRepRayTracing( BRepRayTracing&& ) noexcept;
        BRepRayTracing& operator=( BRepRayTracing&& ) noexcept;
        ~BRepRayTracing();

        [[nodiscard]] bool is_point_inside_block(
            const Point< 3 >& point, const Block3D& block ) const;

    private:
        class Impl;
        std::unique_ptr< Impl > impl_;
    };
} // namespace quarn
