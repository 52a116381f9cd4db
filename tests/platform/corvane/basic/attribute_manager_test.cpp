/*
 * Tests AttributeManager, which keeps named per-element attributes of several storages and value
 * types. The tests cover: creation followed by lookup of the same object, refusal of a name
 * already used with another storage or type, and errors on failed lookups. They also check the
 * reported names and types, deletion, resizing and element deletion that renumber every attribute,
 * and concurrent creation.
 */
#include <corvane/basic/attribute_manager.hpp>

#include <cmath>
#include <limits>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using quarn::AttributeManager;
using quarn::AttributeProperties;
using quarn::CorvaneException;
using quarn::SparseAttribute;
using quarn::VariableAttribute;

TEST( AttributeManager, CreatesOnceThenFindsTheSameAttribute )
{
    AttributeManager manager;
    manager.resize( 3 );
    // The properties passed here read back as interpolable and not assignable.
    auto weight = manager.find_or_create_attribute< VariableAttribute, double >(
        "weight", 0.5, AttributeProperties { false, true, true } );
    EXPECT_EQ( weight->size(), 3 );
    EXPECT_EQ( weight->value( 2 ), 0.5 );
    EXPECT_TRUE( weight->properties().interpolable );
    EXPECT_FALSE( weight->properties().assignable );

    weight->set_value( 1, 7. );
    // The name already exists, so the default of 99 is ignored and the existing object, still
    // holding 7, is returned.
    auto again = manager.find_or_create_attribute< VariableAttribute, double >(
        "weight", 99. );
    EXPECT_EQ( again.get(), weight.get() );
    EXPECT_EQ( again->value( 1 ), 7. );
    EXPECT_EQ( manager.find_attribute< double >( "weight" )->value( 1 ), 7. );
}

TEST( AttributeManager, RefusesAnExistingNameWithAnotherStorageOrType )
{
    AttributeManager manager;
    manager.find_or_create_attribute< VariableAttribute, double >( "a", 0. );
    // Both kinds of clash below must produce exactly this message.
    const std::string message
        = "[AttributeManager::find_or_create_attribute] Do not instantiate an "
          "attribute if an instantiated attribute of the same name with "
          "different storage already exists.";
    const auto expect_refused = [&]( auto&& create )
    {
        try
        {
            create();
            FAIL() << "no exception";
        }
        catch ( const CorvaneException& error )
        {
            EXPECT_EQ( error.what(), message );
        }
    };
    // Same name with another storage.
    expect_refused(
        [&] {
            manager.find_or_create_attribute< SparseAttribute, double >(
                "a", 0. );
        } );
    // Same storage with another value type.
    expect_refused(
        [&] {
            manager.find_or_create_attribute< VariableAttribute, int >(
                "a", 0 );
        } );
}

TEST( AttributeManager, LookupOfAnAbsentOrMistypedAttributeThrows )
{
    AttributeManager manager;
    manager.find_or_create_attribute< VariableAttribute, int >( "count", 0 );
    // Typed lookup throws for both an absent name and a wrong type. The result is cast to void
    // because only the throw matters.
    EXPECT_THROW(
        (void)manager.find_attribute< double >( "missing" ), CorvaneException );
    EXPECT_THROW(
        (void)manager.find_attribute< double >( "count" ), CorvaneException );
    // Untyped lookup does not throw: it returns null for an absent name.
    EXPECT_EQ( manager.find_generic_attribute( "missing" ), nullptr );
    EXPECT_NE( manager.find_generic_attribute( "count" ), nullptr );
}

TEST( AttributeManager, ReportsNamesTypesAndDeletion )
{
    AttributeManager manager;
    manager.find_or_create_attribute< VariableAttribute, double >( "b", 0. );
    manager.find_or_create_attribute< SparseAttribute, bool >( "a", false );
    // The names are listed as "a", "b" even though "b" was created first.
    EXPECT_THAT(
        manager.attribute_names(), ::testing::ElementsAre( "a", "b" ) );
    EXPECT_EQ( manager.attribute_type( "b" ), typeid( double ).name() );
    EXPECT_EQ( manager.attribute_type( "a" ), typeid( bool ).name() );
    // An unknown name reports the type "undefined".
    EXPECT_EQ( manager.attribute_type( "none" ), "undefined" );

    manager.delete_attribute( "b" );
    // Deleting a name that never existed is accepted without throwing.
    manager.delete_attribute( "never there" );
    EXPECT_FALSE( manager.attribute_exists( "b" ) );
    EXPECT_TRUE( manager.attribute_exists( "a" ) );
    // The name is free again, for any type.
    auto recreated
        = manager.find_or_create_attribute< VariableAttribute, int >( "b", 4 );
    EXPECT_EQ( recreated->storage(), "VariableAttribute" );
}

TEST( AttributeManager, AttributesFollowElementCreationAndDeletion )
{
    AttributeManager manager;
    // NaN is the default here so that elements added later can be recognized at the end of the
    // test.
    auto values = manager.find_or_create_attribute< VariableAttribute, double >(
        "values", std::numeric_limits< double >::quiet_NaN() );
    auto flags = manager.find_or_create_attribute< VariableAttribute, bool >(
        "flags", false );
    auto sparse = manager.find_or_create_attribute< SparseAttribute, int >(
        "sparse", -1 );
    // Resizing after creation grows all three attributes to five elements.
    manager.resize( 5 );
    for ( quarn::index_t element = 0; element < 5; ++element )
    {
        values->set_value( element, 10. * element );
        flags->set_value( element, element % 2 == 1 );
    }
    sparse->set_value( 1, 11 );
    sparse->set_value( 4, 44 );

    // The mask deletes elements 0 and 2, and survivors 1, 3 and 4 become 0, 1 and 2. The values
    // become 10, 30 and 40, and the flags are true for old 1 and false for old 4. The sparse
    // attribute keeps 11 from old 1 and 44 from old 4, while old 3, never set, reads as the
    // default -1.
    manager.delete_elements( { true, false, true, false, false } );
    ASSERT_EQ( manager.nb_elements(), 3 );
    EXPECT_EQ( values->size(), 3 );
    EXPECT_EQ( values->value( 0 ), 10. );
    EXPECT_EQ( values->value( 1 ), 30. );
    EXPECT_EQ( values->value( 2 ), 40. );
    EXPECT_TRUE( flags->value( 0 ) );
    EXPECT_FALSE( flags->value( 2 ) );
    EXPECT_EQ( sparse->value( 0 ), 11 );
    EXPECT_EQ( sparse->value( 1 ), -1 );
    EXPECT_EQ( sparse->value( 2 ), 44 );

    // Growing back to four elements gives the new element 3 the attribute's default.
    manager.resize( 4 );
    EXPECT_TRUE( std::isnan( values->value( 3 ) ) );
    // An attribute created later is sized to the elements already there.
    auto late = manager.find_or_create_attribute< VariableAttribute, int >(
        "late", 7 );
    EXPECT_EQ( late->size(), 4 );
    EXPECT_EQ( late->value( 3 ), 7 );
}

TEST( AttributeManager, ConcurrentFindOrCreateGivesOneAttribute )
{
    AttributeManager manager;
    manager.resize( 10 );
    // Each thread writes only its own slot, so the vector needs no lock.
    std::vector< std::shared_ptr< VariableAttribute< double > > > found( 8 );
    std::vector< std::thread > threads;
    for ( std::size_t t = 0; t < found.size(); ++t )
    {
        threads.emplace_back(
            [&, t]
            {
                found[t] = manager.find_or_create_attribute< VariableAttribute,
                    double >( "shared", 1. );
            } );
    }
    for ( auto& thread : threads )
    {
        thread.join();
    }
    for ( const auto& attribute : found )
    {
        // Every thread must have received the same object.
        EXPECT_EQ( attribute.get(), found.front().get() );
    }
}
