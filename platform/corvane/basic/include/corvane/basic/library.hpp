#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include <corvane/basic/singleton.hpp>

namespace quarn
{
    // Base of every library's start-up singleton. A library initialises its
    // dependencies in do_initialize, which runs once per process however many
    // times and from however many threads initialisation is asked for.
    class Library : public Singleton
    {
    public:
        [[nodiscard]] bool is_initialized() const;

    protected:
        Library() = default;

        // Runs do_initialize once; if it throws, a later call tries again.
        void call_initialize( std::string_view key );

        virtual void do_initialize() = 0;

        // The usual static initialize(): find or create and register the
        // singleton of type L under the singleton lock, release the lock, then
        // initialise it under the library key.
        template < typename L >
        static void initialize_library( std::string_view key )
        {
            L* library { nullptr };
            {
                std::lock_guard< std::mutex > guard { Singleton::lock() };
                library = Singleton::instance< L >();
                if ( library == nullptr )
                {
                    auto created = std::unique_ptr< L > { new L };
                    library = created.get();
                    Singleton::set_instance< L >( std::move( created ) );
                }
            }
            static_cast< Library* >( library )->call_initialize( key );
        }

    private:
        std::once_flag once_;
        std::string key_;
        std::atomic< bool > initialized_ { false };
    };
} // namespace quarn
