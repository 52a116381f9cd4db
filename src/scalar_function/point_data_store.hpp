#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include <corvane/basic/attribute.hpp>
#include <corvane/basic/attribute_manager.hpp>
#include <corvane/mesh/point_set.hpp>
#include <corvane/mesh/point_set_builder.hpp>

namespace quarn::detail
{
    // What the three data managers share: an owned point set whose vertices
    // carry one value attribute and one weight attribute.
    template < index_t dimension, typename Value >
    class PointDataStore
    {
    public:
        PointDataStore( std::string_view value_name, Value default_value,
            std::string_view weight_name )
            : values_ { points_.vertex_attribute_manager()
                            .template find_or_create_attribute<
                                VariableAttribute, Value >( value_name,
                                std::move( default_value ),
                                AttributeProperties { false, false, true } ) }
            , weights_ {
                points_.vertex_attribute_manager()
                    .template find_or_create_attribute< VariableAttribute,
                        double >( weight_name, 0.0,
                        AttributeProperties { false, false, true } )
            }
        {
        }

        index_t add(
            const Point< dimension >& position, Value value, double weight )
        {
            PointSetBuilder< dimension > builder { points_ };
            const auto index = builder.create_point( position );
            values_->set_value( index, std::move( value ) );
            weights_->set_value( index, weight );
            return index;
        }

        void remove( index_t index )
        {
            PointSetBuilder< dimension > builder { points_ };
            std::vector< bool > to_delete( points_.nb_vertices(), false );
            to_delete[index] = true;
            builder.delete_vertices( to_delete );
        }

        void set_value( index_t index, Value value )
        {
            values_->set_value( index, std::move( value ) );
        }

        void set_weight( index_t index, double weight )
        {
            weights_->set_value( index, weight );
        }

        [[nodiscard]] index_t size() const
        {
            return points_.nb_vertices();
        }

        [[nodiscard]] const Point< dimension >& position( index_t index ) const
        {
            return points_.point( index );
        }

        [[nodiscard]] const Value& value( index_t index ) const
        {
            return values_->value( index );
        }

        [[nodiscard]] double weight( index_t index ) const
        {
            return weights_->value( index );
        }

        [[nodiscard]] const PointSet< dimension >& points() const
        {
            return points_;
        }

    private:
        PointSet< dimension > points_;
        std::shared_ptr< VariableAttribute< Value > > values_;
        std::shared_ptr< VariableAttribute< double > > weights_;
    };
} // namespace quarn::detail
