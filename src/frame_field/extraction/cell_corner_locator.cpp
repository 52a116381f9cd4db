#include "cell_corner_locator.hpp"

#include <algorithm>

#include <corvane/basic/parallel_for.hpp>
#include <corvane/geometry/barycentric_coordinates.hpp>
#include <corvane/geometry/bounding_box.hpp>
#include <corvane/geometry/distance.hpp>
#include <corvane/geometry/tetrahedron.hpp>
#include <corvane/geometry/triangle.hpp>
#include <corvane/geometry/vector.hpp>
#include <corvane/mesh/hexahedron_quality.hpp>

#include "cell_geometry.hpp"

namespace quarn::detail
{
    namespace
    {
        constexpr std::uint8_t ALL_CORNERS_FOUND { 0xFF };

        // Directions not longer than this have no direction, as for the
        // Point division.
        constexpr double MIN_LENGTH { 1e-30 };

        using TriangleFrame = std::array< Vector< 3 >, 3 >;

        // An orthonormal frame of a triangle (a, b, c): along a->b, in its
        // plane towards c, along its normal. Nothing for a triangle without
        // area: a->b or a->c not longer than MIN_LENGTH, or the sine of
        // their angle not above it. Scaling by inverse lengths and taking
        // the in-plane axis as a cross product of unit axes saves divisions
        // and square roots; this runs once per step of every walk.
        std::optional< TriangleFrame > triangle_frame(
            const Point< 3 >& a, const Point< 3 >& b, const Point< 3 >& c )
        {
            const Vector< 3 > towards_b { a, b };
            const Vector< 3 > towards_c { a, c };
            const auto length_b = towards_b.length();
            const auto length_c = towards_c.length();
            if ( length_b <= MIN_LENGTH || length_c <= MIN_LENGTH )
            {
                return std::nullopt;
            }
            const auto normal = towards_b.cross( towards_c );
            const auto normal_length = normal.length();
            if ( normal_length <= MIN_LENGTH * length_b * length_c )
            {
                return std::nullopt;
            }
            const auto e1 = towards_b * ( 1 / length_b );
            const auto e3 = normal * ( 1 / normal_length );
            return TriangleFrame { e1, e3.cross( e1 ), e3 };
        }

        // Farther from the box than `distance` (the box bounds a
        // tetrahedron, so the point is farther from it too). The small
        // margin leaves the borderline cases to the exact distance.
        bool farther_than( const Point< 3 >& point, const BoundingBox< 3 >& box,
            double distance )
        {
            double distance2 { 0 };
            for ( local_index_t k = 0; k < 3; k++ )
            {
                const auto value = point.value( k );
                const auto below = box.min().value( k ) - value;
                const auto above = value - box.max().value( k );
                const auto gap = std::max( { below, above, 0. } );
                distance2 += gap * gap;
            }
            const auto limit = distance + 1e-9;
            return distance2 > limit * limit;
        }
    } // namespace

    RegularTetrahedra::RegularTetrahedra( const TetrahedralSolid< 3 >& solid,
        const ReadOnlyAttribute< bool >& singularities )
        : solid_( solid )
        , singularities_( singularities )
    {
    }

    void RegularTetrahedra::tabulate()
    {
        std::vector< std::uint8_t > table( solid_.nb_polyhedra() );
        parallel_for( solid_.nb_polyhedra(),
            [this, &table]( index_t tetrahedron )
            { table[tetrahedron] = look_up( tetrahedron ) ? 1 : 0; } );
        table_ = std::move( table );
    }

    bool RegularTetrahedra::look_up( index_t tetrahedron ) const
    {
        return !touches_singular_facet( solid_, singularities_, tetrahedron );
    }

    CellCornerLocator::CellCornerLocator( const FrameField& frame_field,
        const ReadOnlyAttribute< TetrahedronCorners >& corners,
        const RegularTetrahedra& regular )
        : frame_field_( frame_field )
        , corners_( corners )
        , regular_( regular )
    {
        // One table for every tetrahedron, read once rather than per facet.
        const auto& solid = frame_field.solid();
        if ( solid.nb_polyhedra() == 0 )
        {
            return;
        }
        for ( local_index_t f = 0; f < 4; f++ )
        {
            for ( local_index_t k = 0; k < 3; k++ )
            {
                facet_vertex_ids_[f][k]
                    = solid.polyhedron_facet_vertex_id( { { 0, f }, k } );
            }
        }
    }

    std::optional< CellCorners > CellCornerLocator::locate(
        index_t tetrahedron, const uuid& block, const Point< 3 >& cell_center )
    {
        const auto& solid = frame_field_.solid();
        const auto cell_corners = cell_corner_points( cell_center );
        BoundingBox< 3 > cell;
        cell.add_point( cell_corners[0] );
        cell.add_point( cell_corners[6] );

        // erase rather than clear: an inlined vector's clear frees its heap
        // storage, which the next cell would allocate again.
        visited_.erase( visited_.begin(), visited_.end() );
        charts_.clear();
        reached_.clear();
        visited_.push_back( tetrahedron );
        charts_.push_back( corners_.value( tetrahedron ) );
        reached_.emplace( tetrahedron, 0 );

        CellCorners world_corners;
        // Bit i set once corner i is found.
        std::uint8_t found { 0 };
        // Whether the walk met a tetrahedron it could not enter.
        bool blocked { false };
        for ( index_t next = 0; next < visited_.size(); next++ )
        {
            const auto current = visited_[next];
            if ( frame_field_.block_element( current ).block_id != block )
            {
                continue;
            }
            // A copy: charts_ grows as neighbours are reached below.
            const auto chart = charts_[next];
            if ( found != ALL_CORNERS_FOUND )
            {
                find_corners(
                    current, chart, cell_corners, world_corners, found );
            }
            for ( local_index_t f = 0; f < 4; f++ )
            {
                // Whether the neighbour is new is the cheaper question, so
                // it comes before the box test; both only skip the facet.
                const auto neighbour
                    = solid.polyhedron_adjacent( { current, f } );
                if ( !neighbour || reached_.contains( neighbour.value() ) )
                {
                    continue;
                }
                const auto& facet = facet_vertex_ids_[f];
                if ( !cell.intersects( Triangle< 3 > {
                         chart[facet[0]], chart[facet[1]], chart[facet[2]] } ) )
                {
                    continue;
                }
                // The walk may not enter a tetrahedron next to a
                // singularity: it has no chart to unfold. The cell may still
                // have all its corners on this side.
                if ( !regular_( neighbour.value() ) )
                {
                    blocked = true;
                    continue;
                }
                auto unfolded
                    = unfold( current, facet, chart, neighbour.value() );
                if ( !unfolded )
                {
                    return std::nullopt;
                }
                reached_.emplace(
                    neighbour.value(), index_t( visited_.size() ) );
                visited_.push_back( neighbour.value() );
                charts_.push_back( *unfolded );
            }
        }
        if ( found != ALL_CORNERS_FOUND )
        {
            return std::nullopt;
        }
        // Beside a singular line the corners may have been reached around
        // it on different sides: only a well-shaped cell shows that they
        // fit together.
        if ( blocked
            && hexahedron_scaled_jacobian( world_corners )
                   < MIN_SCALED_JACOBIAN_NEAR_SINGULARITY )
        {
            return std::nullopt;
        }
        return world_corners;
    }

    void CellCornerLocator::find_corners( index_t tetrahedron,
        const TetrahedronCorners& chart, const CellCorners& cell_corners,
        CellCorners& world_corners, std::uint8_t& found ) const
    {
        const Tetrahedron parametric { chart };
        const auto box = parametric.bounding_box();
        std::optional< Tetrahedron > world;
        for ( local_index_t corner = 0; corner < 8; corner++ )
        {
            const auto& point = cell_corners[corner];
            if ( ( found & ( 1U << corner ) ) != 0
                || farther_than( point, box, NEAR_CELL_DISTANCE )
                || point_tetrahedron_distance( point, parametric )
                    > NEAR_CELL_DISTANCE )
            {
                continue;
            }
            if ( !world )
            {
                world = frame_field_.solid().tetrahedron( tetrahedron );
            }
            // Barycentric weights in the chart carry the corner to the world
            // tetrahedron; a corner just outside extrapolates.
            const auto weights
                = safe_tetrahedron_barycentric_coordinates( point, parametric );
            Point< 3 > position;
            for ( local_index_t v = 0; v < 4; v++ )
            {
                position += world->vertex( v ) * weights[v];
            }
            world_corners[corner] = position;
            found |= static_cast< std::uint8_t >( 1U << corner );
        }
    }

    std::optional< TetrahedronCorners > CellCornerLocator::unfold(
        index_t current, const std::array< local_index_t, 3 >& facet,
        const TetrahedronCorners& chart, index_t neighbour ) const
    {
        const auto& solid = frame_field_.solid();
        // The shared vertices' local indices in the neighbour, and its
        // vertex off the shared facet.
        std::array< local_index_t, 3 > facet_in_neighbour;
        local_index_t opposite { 0 + 1 + 2 + 3 };
        for ( local_index_t k = 0; k < 3; k++ )
        {
            facet_in_neighbour[k]
                = solid
                      .vertex_in_polyhedron( neighbour,
                          solid.polyhedron_vertex( { current, facet[k] } ) )
                      .value();
            opposite -= facet_in_neighbour[k];
        }
        const auto& own = corners_.value( neighbour );

        const auto target = triangle_frame(
            chart[facet[0]], chart[facet[1]], chart[facet[2]] );
        const auto source = triangle_frame( own[facet_in_neighbour[0]],
            own[facet_in_neighbour[1]], own[facet_in_neighbour[2]] );
        if ( !target || !source )
        {
            return std::nullopt;
        }
        // The rigid motion carrying the neighbour's copy of the shared
        // triangle onto ours: the integer shift and axis permutation between
        // the two charts disappear without reading any frame.
        TetrahedronCorners unfolded;
        for ( local_index_t k = 0; k < 3; k++ )
        {
            unfolded[facet_in_neighbour[k]] = chart[facet[k]];
        }
        const Vector< 3 > apex { own[facet_in_neighbour[0]], own[opposite] };
        auto position = chart[facet[0]];
        for ( local_index_t k = 0; k < 3; k++ )
        {
            position += ( *target )[k] * apex.dot( ( *source )[k] );
        }
        unfolded[opposite] = position;
        return unfolded;
    }
} // namespace quarn::detail
