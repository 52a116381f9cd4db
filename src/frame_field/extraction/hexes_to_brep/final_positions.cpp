#include "hexes_to_brep_steps.hpp"

namespace quarn::detail
{
    namespace
    {
        template < typename Components >
        void move_unique_vertices(
            HexesToBRepContext& context, const Components& components )
        {
            for ( const auto& component : components )
            {
                const auto& mesh = component.mesh();
                const auto id = component.component_id();
                for ( index_t vertex = 0; vertex < mesh.nb_vertices();
                      ++vertex )
                {
                    // A copy: moving the unique vertex rewrites this point.
                    const auto point = mesh.point( vertex );
                    context.builder.set_point(
                        context.output.unique_vertex( { id, vertex } ), point );
                }
            }
        }
    } // namespace

    // Moving a unique vertex moves all its component vertices, so each point
    // is read after the earlier kinds have written theirs: a corner's point
    // reaches its line and surface vertices, a line's its surface vertices.
    void move_to_final_positions( HexesToBRepContext& context )
    {
        move_unique_vertices( context, context.output.corners() );
        move_unique_vertices( context, context.output.lines() );
        move_unique_vertices( context, context.output.surfaces() );
    }
} // namespace quarn::detail
