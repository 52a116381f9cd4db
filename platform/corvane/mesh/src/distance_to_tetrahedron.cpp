/*
 * Gives the distance from a query point to one cell of a 3D solid mesh by building a tetrahedron
 * from the cell's first four vertex points and measuring the distance to it.
 */
#include <corvane/mesh/distance_to_tetrahedron.hpp>

#include <corvane/basic/assert.hpp>
#include <corvane/geometry/distance.hpp>

namespace quarn
{
    double DistanceToTetrahedron::operator()(
        const Point< 3 >& query, index_t tetrahedron ) const
    {
        // The cell must be a tetrahedron, because only its first four vertices are read below.
        CORVANE_ASSERT( mesh_.polyhedron_type( tetrahedron )
            == PolyhedronType::tetrahedron );
        const auto vertices = mesh_.polyhedron_vertices( tetrahedron );
        return point_tetrahedron_distance( query,
            Tetrahedron { mesh_.point( vertices[0] ),
                mesh_.point( vertices[1] ), mesh_.point( vertices[2] ),
                mesh_.point( vertices[3] ) } );
    }
} // namespace quarn
