/*
 * Out-of-line members of AttributeManager, each taking the table lock first: shared for lookups
 * and listing, exclusive for moves, deletion, resizing and compaction. Resizing and compaction fan
 * out to every attribute under that exclusive lock, so no attribute can be added or removed while
 * elements change.
 */
#include <corvane/basic/attribute_manager.hpp>

namespace quarn
{
    // Only the source needs locking, since this object is not yet visible to other threads; the
    // source is left with zero elements.
    AttributeManager::AttributeManager( AttributeManager&& other ) noexcept
    {
        std::unique_lock< std::shared_mutex > guard { other.mutex_ };
        attributes_ = std::move( other.attributes_ );
        nb_elements_ = std::exchange( other.nb_elements_, 0 );
    }

    AttributeManager& AttributeManager::operator=(
        AttributeManager&& other ) noexcept
    {
        // Guarding self-assignment matters: locking the same mutex twice in scoped_lock would
        // deadlock.
        if ( this != &other )
        {
            // scoped_lock takes both mutexes without a fixed order, so two opposite moves cannot
            // deadlock each other.
            std::scoped_lock guard { mutex_, other.mutex_ };
            attributes_ = std::move( other.attributes_ );
            nb_elements_ = std::exchange( other.nb_elements_, 0 );
        }
        return *this;
    }

    AttributeManager::~AttributeManager() = default;

    std::shared_ptr< const AttributeBase >
    AttributeManager::find_generic_attribute( std::string_view name ) const
    {
        std::shared_lock< std::shared_mutex > guard { mutex_ };
        const auto found = attributes_.find( name );
        return found == attributes_.end() ? nullptr : found->second;
    }

    std::shared_ptr< AttributeBase > AttributeManager::find_existing_attribute(
        std::string_view name, std::string_view operation ) const
    {
        std::shared_lock< std::shared_mutex > guard { mutex_ };
        const auto found = attributes_.find( name );
        if ( found == attributes_.end() )
        {
            throw CorvaneException { "[AttributeManager::", operation,
                "] Attribute \"", name, "\" does not exist." };
        }
        return found->second;
    }

    bool AttributeManager::attribute_exists( std::string_view name ) const
    {
        std::shared_lock< std::shared_mutex > guard { mutex_ };
        return attributes_.contains( name );
    }

    std::string_view AttributeManager::attribute_type(
        std::string_view name ) const
    {
        std::shared_lock< std::shared_mutex > guard { mutex_ };
        const auto found = attributes_.find( name );
        return found == attributes_.end() ? std::string_view { "undefined" }
                                          : found->second->type();
    }

    std::vector< std::string > AttributeManager::attribute_names() const
    {
        std::shared_lock< std::shared_mutex > guard { mutex_ };
        std::vector< std::string > names;
        names.reserve( attributes_.size() );
        // The map is ordered by name, so the names come out sorted.
        for ( const auto& entry : attributes_ )
        {
            names.push_back( entry.first );
        }
        return names;
    }

    void AttributeManager::delete_attribute( std::string_view name )
    {
        std::unique_lock< std::shared_mutex > guard { mutex_ };
        if ( const auto found = attributes_.find( name );
             found != attributes_.end() )
        {
            // Only the manager's share is released: outstanding handles keep the attribute alive,
            // but later resizes no longer reach it.
            attributes_.erase( found );
        }
    }

    index_t AttributeManager::nb_elements() const
    {
        std::shared_lock< std::shared_mutex > guard { mutex_ };
        return nb_elements_;
    }

    void AttributeManager::resize( index_t nb_elements )
    {
        std::unique_lock< std::shared_mutex > guard { mutex_ };
        // The count is stored first so attributes created later are sized to it in
        // find_or_create_attribute.
        nb_elements_ = nb_elements;
        for ( auto& entry : attributes_ )
        {
            entry.second->resize( nb_elements );
        }
    }

    void AttributeManager::delete_elements(
        const std::vector< bool >& to_delete )
    {
        std::unique_lock< std::shared_mutex > guard { mutex_ };
        index_t nb_deleted { 0 };
        // Only mask entries within both the mask and the current count are counted, so entries
        // past the element count do not lower it.
        for ( index_t element = 0;
              element < to_delete.size() && element < nb_elements_; ++element )
        {
            nb_deleted += to_delete[element] ? 1 : 0;
        }
        for ( auto& entry : attributes_ )
        {
            // Every attribute gets the same mask, so all stay numbered alike after compaction.
            entry.second->delete_elements( to_delete );
        }
        nb_elements_ -= nb_deleted;
    }
} // namespace quarn
