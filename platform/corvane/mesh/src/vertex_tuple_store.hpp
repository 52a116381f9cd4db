#pragma once

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include <absl/container/flat_hash_map.h>

#include <corvane/basic/attribute_manager.hpp>
#include <corvane/basic/common.hpp>

namespace quarn::detail
{
    // Distinct sets of up to K vertices (edges: K = 2, facets: K = 4), each
    // with an id in creation order, the vertex order of its first creator, a
    // count of the elements using it and an attribute manager kept in step.
    // Lookups ignore vertex order. Shorter tuples are padded with NO_ID.
    template < std::size_t K >
    class VertexTupleStore
    {
    public:
        using Tuple = std::array< index_t, K >;

        [[nodiscard]] index_t size() const
        {
            return static_cast< index_t >( tuples_.size() );
        }

        [[nodiscard]] const Tuple& tuple( index_t id ) const
        {
            return tuples_[id];
        }

        [[nodiscard]] std::optional< index_t > find( const Tuple& tuple ) const
        {
            const auto found = ids_.find( key( tuple ) );
            if ( found == ids_.end() )
            {
                return std::nullopt;
            }
            return found->second;
        }

        void reserve( index_t nb )
        {
            tuples_.reserve( nb );
            uses_.reserve( nb );
            ids_.reserve( nb );
        }

        // One more element uses the tuple; a new tuple gets the next id.
        // Attributes are resized by sync_attributes.
        index_t add_use( const Tuple& tuple )
        {
            const auto [found, inserted] = ids_.try_emplace(
                key( tuple ), static_cast< index_t >( tuples_.size() ) );
            if ( inserted )
            {
                tuples_.push_back( tuple );
                uses_.push_back( 1 );
            }
            else
            {
                ++uses_[found->second];
            }
            return found->second;
        }

        void remove_use( const Tuple& tuple )
        {
            const auto found = ids_.find( key( tuple ) );
            if ( found != ids_.end() && uses_[found->second] > 0 )
            {
                --uses_[found->second];
            }
        }

        [[nodiscard]] bool has_unused() const
        {
            return std::find( uses_.begin(), uses_.end(), 0 ) != uses_.end();
        }

        // Deletes the tuples no element uses any more, compacting ids and
        // attributes.
        void remove_unused()
        {
            if ( !has_unused() )
            {
                return;
            }
            std::vector< bool > to_delete( tuples_.size() );
            for ( index_t id = 0; id < tuples_.size(); ++id )
            {
                to_delete[id] = uses_[id] == 0;
            }
            index_t kept { 0 };
            for ( index_t id = 0; id < tuples_.size(); ++id )
            {
                if ( !to_delete[id] )
                {
                    tuples_[kept] = tuples_[id];
                    uses_[kept] = uses_[id];
                    ++kept;
                }
            }
            tuples_.resize( kept );
            uses_.resize( kept );
            attributes_.delete_elements( to_delete );
            rebuild_lookup();
        }

        // After vertex compaction; every vertex in use must survive.
        void renumber_vertices( const std::vector< index_t >& old_to_new )
        {
            for ( auto& tuple : tuples_ )
            {
                for ( auto& vertex : tuple )
                {
                    if ( vertex != NO_ID )
                    {
                        vertex = old_to_new[vertex];
                    }
                }
            }
            rebuild_lookup();
        }

        void sync_attributes()
        {
            if ( attributes_.nb_elements() != size() )
            {
                attributes_.resize( size() );
            }
        }

        [[nodiscard]] AttributeManager& attributes()
        {
            return attributes_;
        }

    private:
        // Sorted vertices: a fixed sorting network, since keys are built for
        // every element of every mesh whose edges or facets are enabled.
        [[nodiscard]] static Tuple key( Tuple tuple )
        {
            const auto order = [&tuple]( std::size_t a, std::size_t b )
            {
                if ( tuple[b] < tuple[a] )
                {
                    std::swap( tuple[a], tuple[b] );
                }
            };
            if constexpr ( K == 2 )
            {
                order( 0, 1 );
            }
            else if constexpr ( K == 4 )
            {
                order( 0, 1 );
                order( 2, 3 );
                order( 0, 2 );
                order( 1, 3 );
                order( 1, 2 );
            }
            else
            {
                std::sort( tuple.begin(), tuple.end() );
            }
            return tuple;
        }

        void rebuild_lookup()
        {
            ids_.clear();
            ids_.reserve( tuples_.size() );
            for ( index_t id = 0; id < tuples_.size(); ++id )
            {
                ids_.emplace( key( tuples_[id] ), id );
            }
        }

        std::vector< Tuple > tuples_;
        std::vector< index_t > uses_;
        absl::flat_hash_map< Tuple, index_t > ids_;
        AttributeManager attributes_;
    };
} // namespace quarn::detail
