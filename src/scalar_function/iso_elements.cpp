/*
 * Implements marching simplices for one cell. add_iso_elements runs a SimplexMarcher over each
 * simplex listed in Simplices<dimension>::CORNERS. For each simplex the marcher classifies the
 * corners against the isovalue. A corner alone on its side yields one element; in 3D a two-two
 * split yields a quadrilateral cut into two triangles. Crossing points are interpolated along
 * edges and keyed by their node pair. Elements with repeated keys are dropped. Orientation comes
 * from even-permutation tables, plus one swap when the lone corner is above.
 */
#include "iso_elements.hpp"

#include <bit>

#include <corvane/geometry/vector.hpp>

namespace quarn::internal
{
    namespace
    {
        // The primary template is declared but never defined, so only the 2D and 3D
        // specialisations can be used.
        template < index_t dimension >
        struct Simplices;

        // CORNERS: the simplices of a cell in local vertex order, each
        // positively oriented; an even permutation of a simplex's corners
        // keeps it so. CORNER_FIRST: such permutations putting each corner
        // first.
        template <>
        struct Simplices< 3 >
        {
            static constexpr std::array< std::array< local_index_t, 4 >, 6 >
                CORNERS { { { 0, 1, 3, 7 }, { 0, 2, 6, 7 }, { 0, 4, 5, 7 },
                    { 0, 5, 1, 7 }, { 0, 3, 2, 7 }, { 0, 6, 4, 7 } } };
            static constexpr std::array< std::array< local_index_t, 4 >, 4 >
                CORNER_FIRST { { { 0, 1, 2, 3 }, { 1, 0, 3, 2 }, { 2, 0, 1, 3 },
                    { 3, 0, 2, 1 } } };
        };

        template <>
        struct Simplices< 2 >
        {
            static constexpr std::array< std::array< local_index_t, 3 >, 2 >
                CORNERS { { { 0, 1, 3 }, { 0, 3, 2 } } };
            static constexpr std::array< std::array< local_index_t, 3 >, 3 >
                CORNER_FIRST { { { 0, 1, 2 }, { 1, 2, 0 }, { 2, 0, 1 } } };
        };

        // Even permutations of a tetrahedron's corners putting a pair of
        // corners first, indexed by the bit mask of the pair.
        constexpr std::array< std::array< local_index_t, 4 >, 13 >
            TETRAHEDRON_PAIR_FIRST { {
                {}, {}, {}, { 0, 1, 2, 3 }, // 0b0011
                {}, { 0, 2, 3, 1 }, // 0b0101
                { 1, 2, 0, 3 }, // 0b0110
                {}, {}, { 0, 3, 1, 2 }, // 0b1001
                { 1, 3, 2, 0 }, // 0b1010
                {}, { 2, 3, 0, 1 }, // 0b1100
            } };

        template < index_t dimension >
        class SimplexMarcher
        {
        public:
            SimplexMarcher( const IsoCell< dimension >& cell, double isovalue,
                std::vector< IsoVertex< dimension > >& elements )
                : cell_( cell )
                , isovalue_( isovalue )
                , elements_( elements )
            {
            }

            // Equality counts as above, matching the crossing test that filters cells before
            // marching.
            [[nodiscard]] bool is_above( local_index_t corner ) const
            {
                return cell_.values[corner] >= isovalue_;
            }

            // The crossing on the edge between a corner above and one below.
            // Computed from the two nodes in key order, so that every cell
            // sharing the edge gets the very same point.
            [[nodiscard]] IsoVertex< dimension > crossing(
                local_index_t corner0, local_index_t corner1 ) const
            {
                // Precondition: exactly one of the two corners is above. If that corner's value
                // equals the isovalue, the vertex is placed on it with key (node, node). Every
                // edge from that node then yields one shared vertex.
                const auto above = is_above( corner0 ) ? corner0 : corner1;
                if ( cell_.values[above] == isovalue_ )
                {
                    return { { cell_.nodes[above], cell_.nodes[above] },
                        cell_.points[above] };
                }
                auto from = corner0;
                auto to = corner1;
                // Ordering by node fixes the arithmetic whatever the caller's corner order. For
                // node 3 with value 0 and node 7 with value 1 at isovalue 0.25, t is 0.25 from
                // node 3 in every cell that shares the edge.
                if ( cell_.nodes[to] < cell_.nodes[from] )
                {
                    std::swap( from, to );
                }
                // The denominator is never zero under the precondition, because the equal case has
                // already returned and the above value then lies strictly above the below one.
                const auto t = ( isovalue_ - cell_.values[from] )
                    / ( cell_.values[to] - cell_.values[from] );
                Point< dimension > point;
                for ( local_index_t axis = 0; axis < dimension; ++axis )
                {
                    const auto start = cell_.points[from].value( axis );
                    point.set_value( axis,
                        start
                            + t * ( cell_.points[to].value( axis ) - start ) );
                }
                return { { cell_.nodes[from], cell_.nodes[to] }, point };
            }

            void add_element(
                const std::array< IsoVertex< dimension >, dimension >&
                    vertices )
            {
                // Two equal keys mean the element has collapsed, as when two of its edges meet at
                // a node on the isovalue. Such elements are dropped rather than appended.
                for ( local_index_t i = 0; i < dimension; ++i )
                {
                    for ( local_index_t j = i + 1; j < dimension; ++j )
                    {
                        if ( vertices[i].key == vertices[j].key )
                        {
                            return;
                        }
                    }
                }
                elements_.insert(
                    elements_.end(), vertices.begin(), vertices.end() );
            }

            void march_simplex(
                const std::array< local_index_t, dimension + 1 >& corners )
            {
                constexpr local_index_t NB_CORNERS = dimension + 1;
                unsigned above_mask { 0 };
                for ( local_index_t i = 0; i < NB_CORNERS; ++i )
                {
                    // Bit i refers to the simplex's i-th listed corner, not to the cell's local
                    // corner number.
                    above_mask |= is_above( corners[i] ) ? 1u << i : 0u;
                }
                const auto nb_above = std::popcount( above_mask );
                // All corners are on one side, so the simplex produces nothing.
                if ( nb_above == 0 || nb_above == NB_CORNERS )
                {
                    return;
                }
                if constexpr ( dimension == 3 )
                {
                    if ( nb_above == 2 )
                    {
                        march_tetrahedron_quad( corners, above_mask );
                        return;
                    }
                }
                // One corner alone on its side: the element around it faces
                // away from it when it is below, towards it when above.
                const auto alone_mask = nb_above == 1
                    ? above_mask
                    : ~above_mask & ( ( 1u << NB_CORNERS ) - 1 );
                const auto& order
                    = Simplices< dimension >::CORNER_FIRST[std::countr_zero(
                        alone_mask )];
                std::array< IsoVertex< dimension >, dimension > element;
                for ( local_index_t i = 1; i < NB_CORNERS; ++i )
                {
                    element[i - 1]
                        = crossing( corners[order[0]], corners[order[i]] );
                }
                if ( nb_above == 1 )
                {
                    // Swapping the last two vertices reverses the winding: in 3D the triangle's,
                    // in 2D the segment's direction.
                    std::swap( element[dimension - 2], element[dimension - 1] );
                }
                add_element( element );
            }

        private:
            // Two corners above, two below: a quadrilateral facing the
            // corners above, split along its shorter diagonal.
            void march_tetrahedron_quad(
                const std::array< local_index_t, 4 >& corners,
                unsigned above_mask )
            {
                // above_mask has exactly two bits set here, so the entry is always filled.
                const auto& order = TETRAHEDRON_PAIR_FIRST[above_mask];
                const auto above0 = corners[order[0]];
                const auto above1 = corners[order[1]];
                const auto below0 = corners[order[2]];
                const auto below1 = corners[order[3]];
                // Each consecutive pair of crossings shares a corner, so the four points go around
                // the quadrilateral rather than across it.
                const std::array< IsoVertex< dimension >, 4 > quad {
                    crossing( above0, below0 ), crossing( above1, below0 ),
                    crossing( above1, below1 ), crossing( above0, below1 )
                };
                // Squared lengths are enough to compare the diagonals. A tie splits along diagonal
                // 0-2.
                const auto diagonal02
                    = Vector< 3 > { quad[0].point, quad[2].point }.length2();
                const auto diagonal13
                    = Vector< 3 > { quad[1].point, quad[3].point }.length2();
                if ( diagonal02 <= diagonal13 )
                {
                    add_element( { quad[0], quad[1], quad[2] } );
                    add_element( { quad[0], quad[2], quad[3] } );
                }
                else
                {
                    add_element( { quad[0], quad[1], quad[3] } );
                    add_element( { quad[1], quad[2], quad[3] } );
                }
            }

            const IsoCell< dimension >& cell_;
            double isovalue_;
            std::vector< IsoVertex< dimension > >& elements_;
        };
    } // namespace

    template < index_t dimension >
    void add_iso_elements( const IsoCell< dimension >& cell, double isovalue,
        std::vector< IsoVertex< dimension > >& elements )
    {
        // Each simplex is marched independently and appends to the same output vector.
        SimplexMarcher< dimension > marcher { cell, isovalue, elements };
        for ( const auto& corners : Simplices< dimension >::CORNERS )
        {
            marcher.march_simplex( corners );
        }
    }

    // Only dimensions 2 and 3 are instantiated.
    template void add_iso_elements< 2 >(
        const IsoCell< 2 >&, double, std::vector< IsoVertex< 2 > >& );
    template void add_iso_elements< 3 >(
        const IsoCell< 3 >&, double, std::vector< IsoVertex< 3 > >& );
} // namespace quarn::internal
