/*
 * Runs the frame-field parameterization. The implementation object creates a per-tetrahedron
 * corners attribute, a per-facet singularities attribute and a vertex search on the frame field's
 * solid. compute_parameterization scales the frames, then drives one PGP3D through its stages to
 * fill those attributes. The destructor normalizes the frames again and deletes both attributes,
 * so the results can only be read while the object lives. FrameFieldParameterization forwards each
 * call to this implementation.
 */
#include <quarn/numerics/frame_field/frame_field_parameterization.hpp>

#include <exception>
#include <vector>

#include <corvane/basic/logger.hpp>
#include <corvane/basic/timer.hpp>

#include "../solid_vertex_search.hpp"
#include "frame_field_parameterization_impl.hpp"
#include "pgp3d.hpp"
#include "scale_correction.hpp"

namespace quarn
{
    detail::FrameFieldParameterizationImpl::FrameFieldParameterizationImpl(
        FrameField& frame_field, const Metric< 3 >& metric )
        : frame_field_( frame_field )
        , metric_( metric )
        , brep_( frame_field.brep() )
        , solid_( frame_field.solid() )
    {
        // The default is an empty TetrahedronCorners, which every tetrahedron that save_corners
        // never writes keeps. If an attribute of that name already exists on the solid,
        // find_or_create reuses it.
        corners_ = solid_.polyhedron_attribute_manager()
                       .find_or_create_attribute< VariableAttribute >(
                           PARAMETERIZATION_CORNERS_ATTRIBUTE,
                           TetrahedronCorners {} );
        // Facets must be enabled before their attribute manager is read here, and before
        // touches_singular_facet looks facets up from their vertices.
        solid_.enable_facets();
        singularities_
            = solid_.facets()
                  .facet_attribute_manager()
                  .find_or_create_attribute< VariableAttribute >(
                      PARAMETERIZATION_SINGULARITIES_ATTRIBUTE, false );
        vertex_search_ = std::make_unique< NNSearch< 3 > >(
            detail::solid_vertex_search( solid_ ) );
    }

    detail::FrameFieldParameterizationImpl::~FrameFieldParameterizationImpl()
    {
        // The frames go back to unit length whatever happened, but a
        // degenerate frame must not escape a destructor.
        try
        {
            frame_field_.normalize();
        }
        catch ( const std::exception& error )
        {
            Logger::error( "[FrameFieldParameterization] Could not normalize "
                           "the frame field: ",
                error.what() );
        }
        solid_.polyhedron_attribute_manager().delete_attribute(
            PARAMETERIZATION_CORNERS_ATTRIBUTE );
        // Facets disabled since construction took their attributes along.
        if ( solid_.are_facets_enabled() )
        {
            solid_.facets().facet_attribute_manager().delete_attribute(
                PARAMETERIZATION_SINGULARITIES_ATTRIBUTE );
        }
        corners_.reset();
        singularities_.reset();
        vertex_search_.reset();
    }

    void detail::FrameFieldParameterizationImpl::compute_parameterization()
    {
        const Timer timer;
        // From here a parametric step of 1 is one target element size.
        frame_field_.apply_inverse_metric( metric_ );
        if ( scale_correction_ )
        {
            // The correction is computed on frames that are already scaled by the metric, so it
            // has to come after apply_inverse_metric.
            detail::apply_scale_correction( frame_field_,
                detail::compute_scale_correction( frame_field_ ) );
        }
        // The stages must run in this order. Assembly reads the edge displacements and the locked
        // values. Marking facets reads the saved vertex parameters through edge_jump. save_corners
        // skips tetrahedra that touch marked facets.
        PGP3D pgp3d { *this };
        pgp3d.compute_edge_displacements();
        pgp3d.lock_boundary_aligned_axes();
        pgp3d.lock_corners();
        Logger::trace( "[FrameFieldParameterization] Assembling matrix" );
        pgp3d.assemble();
        pgp3d.solve();
        Logger::trace( "[FrameFieldParameterization] Saving result" );
        pgp3d.save_vertex_parameters();
        pgp3d.mark_singular_facets();
        pgp3d.save_corners();
        Logger::trace(
            "[FrameFieldParameterization] Parameterization completed in ",
            timer.duration() );
    }

    FrameFieldParameterization::FrameFieldParameterization(
        FrameField& frame_field, const Metric< 3 >& metric )
        : impl_( std::make_unique< Impl >( frame_field, metric ) )
    {
    }
    // A moved-from object holds no implementation, so compute_parameterization must not be called
    // on it.
    FrameFieldParameterization::FrameFieldParameterization(
        FrameFieldParameterization&& ) noexcept = default;
    FrameFieldParameterization::~FrameFieldParameterization() = default;

    void FrameFieldParameterization::compute_parameterization()
    {
        impl_->compute_parameterization();
    }
} // namespace quarn
