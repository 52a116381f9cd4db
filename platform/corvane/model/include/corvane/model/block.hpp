/*
 * Declares the block component. Its mesh may be any solid mesh type, though a new block gets a
 * tetrahedral one.
 */
#pragma once

#include <corvane/mesh/solid_mesh.hpp>
#include <corvane/mesh/tetrahedral_solid.hpp>
#include <corvane/model/component.hpp>

namespace quarn
{
    // A model block; its mesh starts as an empty TetrahedralSolid.
    template < index_t dimension >
    class Block : public ModelComponent< SolidMesh< dimension > >
    {
    public:
        Block()
            : ModelComponent< SolidMesh< dimension > >( component_type_static(),
                TetrahedralSolid< dimension >::create() )
        {
        }

        [[nodiscard]] static ComponentType component_type_static()
        {
            // Every block carries this type, which becomes the kind part of its ComponentID.
            return ComponentType { "Block" };
        }
    };
    using Block3D = Block< 3 >;
} // namespace quarn
