/*
 * Holds one frame per vertex of a tetrahedral solid merged from a model's blocks. Construction
 * checks the blocks, conditions their meshes inside the model, merges them and sizes the frame
 * array to the merged vertices. Frames stay default-constructed until set_frame writes them.
 * normalize, apply_metric and apply_inverse_metric all go through rescale, which keeps each
 * direction's orientation and replaces its length.
 */
#include <quarn/numerics/frame_field/frame_field.hpp>

#include <utility>
#include <vector>

#include <corvane/basic/corvane_exception.hpp>
#include <corvane/basic/parallel_for.hpp>
#include <corvane/model/brep.hpp>
#include <quarn/common/metric/metric.hpp>
#include <quarn/numerics/frame_field/internal/block_mesh_conditioning.hpp>

#include "block_mesh_merging.hpp"

namespace
{
    using namespace quarn;

    // Throws at the first block whose mesh is not a tetrahedral solid or has no tetrahedra. It
    // runs before conditioning, so a model rejected here has not been modified by the constructor.
    void check_blocks( const BRep& brep )
    {
        for ( const auto& block : brep.blocks() )
        {
            if ( block.mesh().type_name()
                != TetrahedralSolid< 3 >::type_name_static() )
            {
                throw CorvaneException { "[FrameField] Only Blocks with "
                                         "TetrahedralSolid3D are supported" };
            }
            if ( block.mesh().nb_polyhedra() == 0 )
            {
                throw CorvaneException {
                    "[FrameField] Only meshed Blocks are supported"
                };
            }
        }
    }
} // namespace

namespace quarn
{
    class FrameField::Impl
    {
    public:
        explicit Impl( BRep& brep )
            : brep_( brep )
        {
            check_blocks( brep_ );
            // Conditioning edits the model's block meshes before merging. The merged solid and
            // block_elements_ therefore refer to the conditioned meshes.
            internal::condition_block_meshes( brep_ );
            auto merged = detail::merge_block_meshes( brep_ );
            solid_ = std::move( merged.solid );
            block_elements_ = std::move( merged.block_elements );
            // There is one frame per merged vertex, which is one per unique vertex of the model.
            frames_.resize( solid_->nb_vertices() );
        }

        [[nodiscard]] const TetrahedralSolid< 3 >& solid() const
        {
            return *solid_;
        }

        [[nodiscard]] const BRep& brep() const
        {
            return brep_;
        }

        [[nodiscard]] const Frame< 3 >& frame( index_t vertex ) const
        {
            return frames_[vertex];
        }

        void set_frame( index_t vertex, Frame< 3 > frame )
        {
            frames_[vertex] = std::move( frame );
        }

        // Indexed by merged tetrahedron, it gives the block and the block-local tetrahedron that
        // tetrahedron came from.
        [[nodiscard]] const BlockElement& block_element(
            index_t tetrahedron ) const
        {
            return block_elements_[tetrahedron];
        }

        // `scale( vertex, unit_direction )` gives the new length of each
        // direction once normalised.
        template < typename Scale >
        void rescale( const Scale& scale )
        {
            // Vertices are handled in parallel. Each task reads and writes only its own vertex's
            // frame.
            parallel_for( solid_->nb_vertices(),
                [this, &scale]( index_t vertex )
                {
                    auto frame = frames_[vertex];
                    for ( local_index_t axis = 0; axis < 3; axis++ )
                    {
                        // The scale receives only the unit direction, so it sees the orientation
                        // and never the former length.
                        const auto unit = frame.direction( axis ).normalize();
                        frame.set_direction(
                            axis, unit * scale( vertex, unit ) );
                    }
                    frames_[vertex] = frame;
                } );
        }

    private:
        BRep& brep_;
        std::unique_ptr< TetrahedralSolid< 3 > > solid_;
        std::vector< Frame< 3 > > frames_;
        std::vector< BlockElement > block_elements_;
    };

    FrameField::FrameField( BRep& brep )
        : impl_( std::make_unique< Impl >( brep ) )
    {
    }

    FrameField::FrameField( FrameField&& other ) noexcept = default;

    FrameField::~FrameField() = default;

    const TetrahedralSolid< 3 >& FrameField::solid() const
    {
        return impl_->solid();
    }

    const BRep& FrameField::brep() const
    {
        return impl_->brep();
    }

    const Frame< 3 >& FrameField::frame( index_t vertex ) const
    {
        return impl_->frame( vertex );
    }

    void FrameField::set_frame( index_t vertex, Frame< 3 > frame )
    {
        impl_->set_frame( vertex, std::move( frame ) );
    }

    const BlockElement& FrameField::block_element( index_t tetrahedron ) const
    {
        return impl_->block_element( tetrahedron );
    }

    void FrameField::normalize()
    {
        // Every direction ends with length 1.
        impl_->rescale( []( index_t, const Vector< 3 >& ) { return 1.; } );
    }

    void FrameField::apply_metric( const Metric< 3 >& metric )
    {
        const auto& solid = impl_->solid();
        // Each direction takes the metric's length at the vertex along it. For example, a length
        // of 0.2 turns any axis into one of length 0.2.
        impl_->rescale(
            [&metric, &solid]( index_t vertex, const Vector< 3 >& unit )
            { return metric.length( solid.point( vertex ), unit ); } );
    }

    void FrameField::apply_inverse_metric( const Metric< 3 >& metric )
    {
        const auto& solid = impl_->solid();
        // This is the reciprocal: a metric length of 0.2 gives a direction of length 5.
        impl_->rescale(
            [&metric, &solid]( index_t vertex, const Vector< 3 >& unit )
            { return 1. / metric.length( solid.point( vertex ), unit ); } );
    }
} // namespace quarn
