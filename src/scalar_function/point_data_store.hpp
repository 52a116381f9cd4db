/*
 * Keeps scattered points of one dimension in a point set the store owns, each vertex carrying a
 * value and a weight. Every entry point checks its input before touching the set. Indices must be
 * below the vertex count, and positions, values and weights must be finite. Otherwise a
 * CorvaneException names the owner and the operation. Vertices are added and removed through a
 * builder made for that one call, while values and weights go straight to the two attributes.
 */
#pragma once

#include <cmath>
#include <memory>
#include <string_view>
#include <vector>

#include <corvane/basic/attribute.hpp>
#include <corvane/basic/attribute_manager.hpp>
#include <corvane/basic/corvane_exception.hpp>
#include <corvane/mesh/point_set.hpp>
#include <corvane/mesh/point_set_builder.hpp>

namespace quarn::detail
{
    inline bool is_finite( double number )
    {
        return std::isfinite( number );
    }

    // A Point or any other non-double argument picks this overload; it needs values() yielding
    // numbers, and it is true when that range is empty.
    template < typename Coordinates >
    bool is_finite( const Coordinates& coordinates )
    {
        for ( const auto coordinate : coordinates.values() )
        {
            if ( !std::isfinite( coordinate ) )
            {
                return false;
            }
        }
        return true;
    }

    // What the three data managers share: an owned point set whose vertices
    // carry one value attribute and one weight attribute. Indices are
    // checked and non-finite numbers refused on entry: a NaN or an infinity
    // would make the whole solve fail far from its cause.
    template < index_t dimension, typename Value >
    class PointDataStore
    {
    public:
        // points_ is declared before values_ and weights_, so it is already built when their
        // initializers ask its attribute manager for the two attributes. Reordering those members
        // would break this. A vertex gets default_value and weight 0 until add or the setters
        // overwrite them.
        PointDataStore( std::string_view owner, std::string_view value_name,
            Value default_value, std::string_view weight_name )
            : owner_ { owner }
            , values_ { points_.vertex_attribute_manager()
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

        index_t add( std::string_view operation,
            const Point< dimension >& position, Value value, double weight )
        {
            // All three checks run before the builder creates the point, so refused input leaves
            // the set unchanged.
            check_finite( operation, "position", position );
            check_finite( operation, "value", value );
            check_finite( operation, "weight", weight );
            PointSetBuilder< dimension > builder { points_ };
            const auto index = builder.create_point( position );
            values_->set_value( index, std::move( value ) );
            weights_->set_value( index, weight );
            return index;
        }

        void remove( std::string_view operation, index_t index )
        {
            check_index( operation, index );
            PointSetBuilder< dimension > builder { points_ };
            // One flag per current vertex, true only at index, so exactly one point is deleted.
            std::vector< bool > to_delete( points_.nb_vertices(), false );
            to_delete[index] = true;
            builder.delete_vertices( to_delete );
        }

        void set_value( std::string_view operation, index_t index, Value value )
        {
            check_index( operation, index );
            check_finite( operation, "value", value );
            values_->set_value( index, std::move( value ) );
        }

        void set_weight(
            std::string_view operation, index_t index, double weight )
        {
            check_index( operation, index );
            check_finite( operation, "weight", weight );
            weights_->set_value( index, weight );
        }

        [[nodiscard]] index_t size() const
        {
            return points_.nb_vertices();
        }

        [[nodiscard]] const Point< dimension >& position(
            std::string_view operation, index_t index ) const
        {
            check_index( operation, index );
            return points_.point( index );
        }

        [[nodiscard]] const Value& value(
            std::string_view operation, index_t index ) const
        {
            check_index( operation, index );
            return values_->value( index );
        }

        [[nodiscard]] double weight(
            std::string_view operation, index_t index ) const
        {
            check_index( operation, index );
            return weights_->value( index );
        }

        [[nodiscard]] const PointSet< dimension >& points() const
        {
            return points_;
        }

    private:
        // This is the only bound tested. The message reports both the index and the current count,
        // e.g. "Index 7 is out of range (5 points)".
        void check_index( std::string_view operation, index_t index ) const
        {
            if ( index >= points_.nb_vertices() )
            {
                throw CorvaneException { "[", owner_, "::", operation,
                    "] Index ", index, " is out of range (",
                    points_.nb_vertices(), " points)" };
            }
        }

        // Works for doubles and for Points, since is_finite dispatches on the argument type.
        template < typename Number >
        void check_finite( std::string_view operation, std::string_view what,
            const Number& number ) const
        {
            if ( !is_finite( number ) )
            {
                throw CorvaneException { "[", owner_, "::", operation, "] The ",
                    what, " must be finite" };
            }
        }

        // Only a view: the string given as owner must outlive the store, because every error
        // message reads it.
        std::string_view owner_;
        PointSet< dimension > points_;
        std::shared_ptr< VariableAttribute< Value > > values_;
        std::shared_ptr< VariableAttribute< double > > weights_;
    };
} // namespace quarn::detail
