#pragma once

#include <array>
#include <optional>
#include <vector>

#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>

#include "cavity_model.hpp"

namespace quarn::detail
{
    // One model surface being remeshed: the tetrahedral model's triangles,
    // into which the hexahedra's vertices are inserted and whose edges are
    // flipped until every quadrangle of the hexahedra is made of edges;
    // the triangles under the quadrangles are then removed. Flips and
    // orientation tests work in the plane of the quadrangle at hand, which
    // is sound while the surface bends little over one element.
    class SurfacePatch
    {
    public:
        // Vertices flagged `fixed` (on lines and corners) and hexahedral
        // vertices are never merged into others.
        SurfacePatch( const std::vector< Coordinates >& points,
            index_t nb_hexahedral, const std::vector< bool >& fixed,
            absl::flat_hash_set< std::uint64_t >& constrained );

        void add_triangle( const std::array< index_t, 3 >& triangle );
        // Splits the triangles along the edges whose ends have vertices
        // between them (keys are edge_key of the ends, sequences run from
        // one end to the other).
        void split_edges( const absl::flat_hash_map< std::uint64_t,
            std::vector< index_t > >& subdivisions );
        // Puts a hexahedral vertex in the triangle nearest to it: an input
        // vertex very close to it, if not `fixed`, becomes it.
        void insert_vertex( index_t vertex );
        // Makes the quadrangles' sides edges and removes the triangles
        // under them; returns the quadrangles whose sides could not all be
        // made edges or that cover no triangle (the triangles are then
        // kept).
        std::vector< index_t > carve_quadrangles(
            const std::vector< std::array< index_t, 4 > >& quadrangles );

        [[nodiscard]] std::vector< std::array< index_t, 3 > > triangles() const;
        [[nodiscard]] const std::vector< std::array< index_t, 4 > >&
        quadrangles() const
        {
            return quadrangles_;
        }

    private:
        index_t create( const std::array< index_t, 3 >& triangle );
        void kill( index_t triangle )
        {
            alive_[triangle] = false;
        }
        std::vector< index_t > around( index_t vertex ) const;
        std::optional< index_t > triangle_with_edge(
            index_t a, index_t b, index_t excluded = NO_ID ) const;
        index_t third_vertex( index_t triangle, index_t a, index_t b ) const;
        bool recover_edge( index_t a, index_t b, const Coordinates& normal );
        bool flip( index_t first, index_t second, index_t c, index_t d );
        [[nodiscard]] bool movable( index_t vertex ) const
        {
            return vertex >= nb_hexahedral_
                && ( vertex >= fixed_.size() || !fixed_[vertex] );
        }
        // Merges `vertex` into `target`, dropping the triangles they share.
        void collapse( index_t vertex, index_t target );
        // Whether `point` projects inside triangle (a, b, c) along `normal`.
        [[nodiscard]] bool inside_triangle( const Coordinates& point, index_t a,
            index_t b, index_t c, const Coordinates& normal ) const;
        void build_grid();
        void add_to_grid( index_t triangle );
        std::optional< index_t > nearest_triangle( const Coordinates& point ) const;

        const std::vector< Coordinates >& points_;
        index_t nb_hexahedral_;
        const std::vector< bool >& fixed_;
        absl::flat_hash_set< std::uint64_t >& constrained_;
        std::vector< std::array< index_t, 3 > > triangles_;
        std::vector< bool > alive_;
        absl::flat_hash_map< index_t, std::vector< index_t > > around_;
        double cell_size_ { 0 };
        absl::flat_hash_map< std::uint64_t, std::vector< index_t > > grid_;
        std::vector< std::array< index_t, 4 > > quadrangles_;
    };
} // namespace quarn::detail
