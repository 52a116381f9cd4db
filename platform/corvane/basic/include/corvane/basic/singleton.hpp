#pragma once

#include <memory>
#include <mutex>
#include <typeinfo>

namespace quarn
{
    // Process-wide registry of single instances, keyed by their type. The
    // registry lives in this library so that every shared library of the
    // process sees the same instances.
    class Singleton
    {
    public:
        Singleton( const Singleton& ) = delete;
        Singleton& operator=( const Singleton& ) = delete;
        virtual ~Singleton();

        // Held while an instance is looked up or registered, never longer.
        [[nodiscard]] static std::mutex& lock();

        // The registered instance of type T, or nullptr.
        template < typename T >
        [[nodiscard]] static T* instance()
        {
            return dynamic_cast< T* >( instance( typeid( T ) ) );
        }

        // Registers (or replaces) the instance of type T; the registry owns it.
        template < typename T >
        static void set_instance( std::unique_ptr< T > instance )
        {
            set_instance( typeid( T ), std::move( instance ) );
        }

    protected:
        Singleton() = default;

    private:
        static Singleton* instance( const std::type_info& type );
        static void set_instance(
            const std::type_info& type, std::unique_ptr< Singleton > instance );
    };
} // namespace quarn
