#pragma once

#include <array>
#include <memory>
#include <vector>

#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>
#include <absl/container/inlined_vector.h>

#include <corvane/geometry/aabb_tree.hpp>
#include <corvane/geometry/frame.hpp>
#include <corvane/mesh/edged_curve_builder.hpp>
#include <corvane/mesh/hybrid_solid_builder.hpp>
#include <corvane/mesh/polygonal_surface_builder.hpp>
#include <corvane/model/brep.hpp>
#include <corvane/model/brep_builder.hpp>
#include <quarn/common/modifier_model/brep_geometric_modifier.hpp>

namespace quarn
{
    class FrameField;
} // namespace quarn

namespace quarn::detail
{
    // What the steps building the output model share: the input, the output
    // with its builders, and per output component what the steps keep
    // between them. The per-component maps are only looked up; every walk
    // goes through the output model's own component order.
    class HexesToBRepContext
    {
    public:
        struct BlockWork
        {
            // Set when the block mesh is replaced by a hybrid one.
            std::unique_ptr< HybridSolidBuilder< 3 > > mesh_builder;
        };

        struct LineWork
        {
            const Line3D* input { nullptr };
            std::unique_ptr< EdgedCurveBuilder< 3 > > mesh_builder;
        };

        // A quadrangle by its sorted surface vertices.
        using QuadrangleKey = std::array< index_t, 4 >;

        struct SurfaceWork
        {
            const Surface3D* input { nullptr };
            // Set when the surface mesh is replaced by a polygonal one.
            PolygonalSurface< 3 >* mesh { nullptr };
            std::unique_ptr< PolygonalSurfaceBuilder< 3 > > mesh_builder;
            absl::flat_hash_set< QuadrangleKey > quadrangles;
            // Surface vertex -> the quadrangles created on it so far: the
            // neighbours that orient a new quadrangle.
            absl::flat_hash_map< index_t, absl::InlinedVector< index_t, 4 > >
                quadrangles_around_vertex;
        };

        explicit HexesToBRepContext( const FrameField& field );
        HexesToBRepContext( const HexesToBRepContext& ) = delete;
        HexesToBRepContext& operator=( const HexesToBRepContext& ) = delete;

        [[nodiscard]] const uuid& output_id(
            const ComponentType& type, const uuid& input ) const
        {
            return mapping.at( type ).at( input );
        }

        const FrameField& frame_field;
        const BRep& input;
        // Around a point, the ellipsoid inside which an input corner, line
        // or surface counts as near.
        Frame< 3 > tolerance;
        BRep output;
        BRepBuilder builder;
        // Splits output elements; none of the present steps needs to.
        BRepGeometricModifier modifier;
        ModelCopyMapping mapping;
        // Keyed by output component.
        absl::flat_hash_map< uuid, const Corner3D* > input_corners;
        absl::flat_hash_map< uuid, BlockWork > blocks;
        absl::flat_hash_map< uuid, LineWork > lines;
        absl::flat_hash_map< uuid, SurfaceWork > surfaces;
        // Keyed by input surface: element i is polygon i of its mesh.
        absl::flat_hash_map< uuid, AABBTree< 3 > > input_surface_trees;
    };
} // namespace quarn::detail
