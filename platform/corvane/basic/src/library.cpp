/*
 * Runs do_initialize at most once per Library: it stores the key first and sets initialized_ only
 * after do_initialize returns. If it throws, call_once lets a later call retry.
 */
#include <corvane/basic/library.hpp>

#include <corvane/basic/logger.hpp>

namespace quarn
{
    bool Library::is_initialized() const
    {
        return initialized_;
    }

    void Library::call_initialize( std::string_view key )
    {
        std::call_once( once_,
            [this, key]
            {
                key_ = std::string { key };
                Logger::debug( "Initializing library ", key_ );
                do_initialize();
                initialized_ = true;
            } );
    }
} // namespace quarn
