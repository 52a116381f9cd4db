#include <corvane/basic/singleton.hpp>

#include <typeindex>

#include <absl/container/flat_hash_map.h>

namespace
{
    using Registry = absl::flat_hash_map< std::type_index,
        std::unique_ptr< quarn::Singleton > >;

    // Deliberately leaked: singletons must outlive every static object of the
    // libraries that use them, whatever the order of destruction at exit.
    Registry& registry()
    {
        static auto* instances = new Registry;
        return *instances;
    }
} // namespace

namespace quarn
{
    Singleton::~Singleton() = default;

    std::mutex& Singleton::lock()
    {
        static std::mutex mutex;
        return mutex;
    }

    Singleton* Singleton::instance( const std::type_info& type )
    {
        const auto found = registry().find( std::type_index { type } );
        return found == registry().end() ? nullptr : found->second.get();
    }

    void Singleton::set_instance(
        const std::type_info& type, std::unique_ptr< Singleton > instance )
    {
        registry()[std::type_index { type }] = std::move( instance );
    }
} // namespace quarn
