/*
 * These functions build an AABB tree over the mesh of every surface or every line of a model, and
 * return the trees in a hash map keyed by the component's uuid. The one template helper does the
 * work for both kinds.
 */
#include <corvane/model/brep_aabb_trees.hpp>

#include <corvane/mesh/mesh_aabb_trees.hpp>

namespace quarn
{
    namespace
    {
        template < typename Components >
        absl::flat_hash_map< uuid, AABBTree< 3 > > component_trees(
            const Components& components )
        {
            absl::flat_hash_map< uuid, AABBTree< 3 > > trees;
            // Reserving one slot per component up front keeps the map from rehashing while the
            // trees are inserted.
            trees.reserve( components.size() );
            for ( const auto& component : components )
            {
                // Each tree is built from the component's mesh as it is at this call.
                trees.emplace(
                    component.id(), create_aabb_tree( component.mesh() ) );
            }
            return trees;
        }
    } // namespace

    absl::flat_hash_map< uuid, AABBTree< 3 > > create_surface_meshes_aabb_trees(
        const BRep& brep )
    {
        return component_trees( brep.surfaces() );
    }

    absl::flat_hash_map< uuid, AABBTree< 3 > > create_line_meshes_aabb_trees(
        const BRep& brep )
    {
        return component_trees( brep.lines() );
    }
} // namespace quarn
