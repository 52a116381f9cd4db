/*
 * Builds axis-aligned bounding-box trees for surfaces, curves and 3D solids. Each builder supplies
 * a per-element box function, and tree_of_boxes fills one box per element in parallel before
 * building the tree, so box index i is element i.
 */
#include <corvane/mesh/mesh_aabb_trees.hpp>

#include <vector>

#include <corvane/basic/parallel_for.hpp>

namespace quarn
{
    namespace
    {
        // Each parallel task writes only its own slot of boxes, so no locking is needed. An
        // element count of zero gives a tree over an empty list.
        template < index_t dimension, typename ElementBox >
        AABBTree< dimension > tree_of_boxes(
            index_t nb_elements, const ElementBox& element_box )
        {
            std::vector< BoundingBox< dimension > > boxes( nb_elements );
            parallel_for( nb_elements,
                [&boxes, &element_box]( index_t element )
                { boxes[element] = element_box( element ); } );
            return AABBTree< dimension > { boxes };
        }
    } // namespace

    template < index_t dimension >
    AABBTree< dimension > create_aabb_tree(
        const SurfaceMesh< dimension >& mesh )
    {
        return tree_of_boxes< dimension >( mesh.nb_polygons(),
            [&mesh]( index_t polygon )
            {
                // The box starts empty and grows to enclose every polygon vertex.
                BoundingBox< dimension > box;
                for ( const auto vertex : mesh.polygon_vertices( polygon ) )
                {
                    box.add_point( mesh.point( vertex ) );
                }
                return box;
            } );
    }

    template < index_t dimension >
    AABBTree< dimension > create_aabb_tree(
        const EdgedCurve< dimension >& mesh )
    {
        // An edge's box comes straight from its segment's bounding box.
        return tree_of_boxes< dimension >( mesh.nb_edges(),
            [&mesh]( index_t edge )
            { return mesh.segment( edge ).bounding_box(); } );
    }

    // Solids exist only in 3D, so this overload is not a template.
    AABBTree< 3 > create_aabb_tree( const SolidMesh< 3 >& mesh )
    {
        return tree_of_boxes< 3 >( mesh.nb_polyhedra(),
            [&mesh]( index_t polyhedron )
            {
                BoundingBox< 3 > box;
                for ( const auto vertex :
                    mesh.polyhedron_vertices( polyhedron ) )
                {
                    box.add_point( mesh.point( vertex ) );
                }
                return box;
            } );
    }

    template AABBTree< 2 > create_aabb_tree( const SurfaceMesh< 2 >& );
    template AABBTree< 3 > create_aabb_tree( const SurfaceMesh< 3 >& );
    template AABBTree< 2 > create_aabb_tree( const EdgedCurve< 2 >& );
    template AABBTree< 3 > create_aabb_tree( const EdgedCurve< 3 >& );
} // namespace quarn
