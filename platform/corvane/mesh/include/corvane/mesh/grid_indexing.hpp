#pragma once

#include <array>

#include <corvane/basic/common.hpp>

namespace quarn
{
    // The index arithmetic of a regular grid of cells, without geometry:
    // cells and vertices are named by D integers or by one flat index that
    // runs fastest along axis 0. Local vertex k of a cell is offset by one
    // step along axis a exactly when bit a of k is 1. Everything is inline:
    // grid algorithms call these in their innermost loops.
    template < index_t dimension >
    class GridIndexing
    {
    public:
        using Indices = std::array< index_t, dimension >;
        static constexpr local_index_t NB_CELL_VERTICES = 1u << dimension;

        // The caller checks that the counts are positive and that the flat
        // vertex indices fit in index_t.
        explicit GridIndexing( const Indices& cells_number )
            : cells_number_( cells_number )
        {
            index_t cell_stride { 1 };
            index_t vertex_stride { 1 };
            for ( local_index_t axis = 0; axis < dimension; axis++ )
            {
                vertices_number_[axis] = cells_number_[axis] + 1;
                cell_strides_[axis] = cell_stride;
                vertex_strides_[axis] = vertex_stride;
                cell_stride *= cells_number_[axis];
                vertex_stride *= vertices_number_[axis];
            }
            nb_cells_ = cell_stride;
            nb_vertices_ = vertex_stride;
            for ( local_index_t local = 0; local < NB_CELL_VERTICES; local++ )
            {
                index_t offset { 0 };
                for ( local_index_t axis = 0; axis < dimension; axis++ )
                {
                    offset
                        += ( ( local >> axis ) & 1u ) * vertex_strides_[axis];
                }
                cell_vertex_offsets_[local] = offset;
            }
        }

        [[nodiscard]] index_t nb_cells() const
        {
            return nb_cells_;
        }
        [[nodiscard]] index_t nb_vertices() const
        {
            return nb_vertices_;
        }
        [[nodiscard]] const Indices& cells_number() const
        {
            return cells_number_;
        }
        [[nodiscard]] const Indices& vertices_number() const
        {
            return vertices_number_;
        }
        // How far the flat index moves for one step along the axis.
        [[nodiscard]] index_t cell_stride( local_index_t axis ) const
        {
            return cell_strides_[axis];
        }
        [[nodiscard]] index_t vertex_stride( local_index_t axis ) const
        {
            return vertex_strides_[axis];
        }

        [[nodiscard]] index_t cell_index( const Indices& cell ) const
        {
            return flat_index( cell, cell_strides_ );
        }
        [[nodiscard]] index_t vertex_index( const Indices& vertex ) const
        {
            return flat_index( vertex, vertex_strides_ );
        }
        [[nodiscard]] Indices cell_indices( index_t index ) const
        {
            return split( index, cells_number_ );
        }
        [[nodiscard]] Indices vertex_indices( index_t index ) const
        {
            return split( index, vertices_number_ );
        }
        // Moves the indices on to those of the next flat index (wrapping to
        // zero after the last one), without the divisions of a split.
        void next_cell_indices( Indices& cell ) const
        {
            advance( cell, cells_number_ );
        }
        void next_vertex_indices( Indices& vertex ) const
        {
            advance( vertex, vertices_number_ );
        }

        [[nodiscard]] bool contains_cell( const Indices& cell ) const
        {
            for ( local_index_t axis = 0; axis < dimension; axis++ )
            {
                if ( cell[axis] >= cells_number_[axis] )
                {
                    return false;
                }
            }
            return true;
        }
        [[nodiscard]] bool contains_vertex( const Indices& vertex ) const
        {
            for ( local_index_t axis = 0; axis < dimension; axis++ )
            {
                if ( vertex[axis] > cells_number_[axis] )
                {
                    return false;
                }
            }
            return true;
        }
        [[nodiscard]] bool is_cell_on_border( const Indices& cell ) const
        {
            for ( local_index_t axis = 0; axis < dimension; axis++ )
            {
                if ( cell[axis] == 0 || cell[axis] + 1 == cells_number_[axis] )
                {
                    return true;
                }
            }
            return false;
        }
        [[nodiscard]] bool is_vertex_on_border( const Indices& vertex ) const
        {
            for ( local_index_t axis = 0; axis < dimension; axis++ )
            {
                if ( vertex[axis] == 0 || vertex[axis] == cells_number_[axis] )
                {
                    return true;
                }
            }
            return false;
        }

        // A cell's corners: their indices, or their flat vertex index.
        [[nodiscard]] static Indices cell_vertex_indices(
            const Indices& cell, local_index_t local_vertex )
        {
            Indices vertex;
            for ( local_index_t axis = 0; axis < dimension; axis++ )
            {
                vertex[axis] = cell[axis] + ( ( local_vertex >> axis ) & 1u );
            }
            return vertex;
        }
        [[nodiscard]] index_t cell_vertex_index(
            const Indices& cell, local_index_t local_vertex ) const
        {
            return vertex_index( cell ) + cell_vertex_offsets_[local_vertex];
        }
        // The local vertex number of one of the cell's vertices; NO_LID for
        // a vertex that is not one of them.
        [[nodiscard]] static local_index_t cell_local_vertex(
            const Indices& cell, const Indices& vertex )
        {
            local_index_t local { 0 };
            for ( local_index_t axis = 0; axis < dimension; axis++ )
            {
                // Unsigned: a vertex before the cell wraps around and fails.
                const index_t offset = vertex[axis] - cell[axis];
                if ( offset > 1 )
                {
                    return NO_LID;
                }
                local |= static_cast< local_index_t >( offset << axis );
            }
            return local;
        }

        // Calls action( cell indices, flat cell index ) for each cell around
        // the vertex that exists. The k-th of the 2^D candidates starts one
        // step before the vertex along the axes whose bit of k is 0, so that
        // the vertex is its local vertex 2^D - 1 - k.
        template < typename Action >
        void for_each_cell_around(
            const Indices& vertex, Action&& action ) const
        {
            for ( local_index_t k = 0; k < NB_CELL_VERTICES; k++ )
            {
                Indices cell;
                bool inside { true };
                for ( local_index_t axis = 0; axis < dimension; axis++ )
                {
                    if ( ( ( k >> axis ) & 1u ) != 0 )
                    {
                        cell[axis] = vertex[axis];
                        inside = inside && vertex[axis] < cells_number_[axis];
                    }
                    else
                    {
                        cell[axis] = vertex[axis] - 1;
                        inside = inside && vertex[axis] > 0;
                    }
                }
                if ( inside )
                {
                    action( cell, cell_index( cell ) );
                }
            }
        }

    private:
        [[nodiscard]] static index_t flat_index(
            const Indices& indices, const Indices& strides )
        {
            index_t index { 0 };
            for ( local_index_t axis = 0; axis < dimension; axis++ )
            {
                index += indices[axis] * strides[axis];
            }
            return index;
        }

        [[nodiscard]] static Indices split(
            index_t index, const Indices& sizes )
        {
            Indices indices;
            for ( local_index_t axis = 0; axis < dimension; axis++ )
            {
                indices[axis] = index % sizes[axis];
                index /= sizes[axis];
            }
            return indices;
        }

        static void advance( Indices& indices, const Indices& sizes )
        {
            for ( local_index_t axis = 0; axis < dimension; axis++ )
            {
                if ( ++indices[axis] < sizes[axis] )
                {
                    return;
                }
                indices[axis] = 0;
            }
        }

        Indices cells_number_;
        Indices vertices_number_;
        Indices cell_strides_;
        Indices vertex_strides_;
        index_t nb_cells_ { 0 };
        index_t nb_vertices_ { 0 };
        std::array< index_t, NB_CELL_VERTICES > cell_vertex_offsets_;
    };
} // namespace quarn
