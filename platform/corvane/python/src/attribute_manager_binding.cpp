#include <memory>
#include <string>
#include <string_view>

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <corvane/basic/attribute.hpp>
#include <corvane/basic/attribute_manager.hpp>
#include <corvane/python/python_binding.hpp>

#include "bindings.hpp"

namespace py = pybind11;

namespace
{
    using quarn::AttributeManager;
    using quarn::index_t;
    using quarn::ReadOnlyAttribute;
    using quarn::VariableAttribute;

    // Read access to one double attribute, kept valid on its own: it shares
    // the attribute, not the mesh or grid that carried it, so it can outlive
    // them. Its element count is the attribute's own storage size where there
    // is one (it follows the element store), else the count at lookup.
    class DoubleAttributeReader
    {
    public:
        DoubleAttributeReader(
            std::shared_ptr< const ReadOnlyAttribute< double > > attribute,
            index_t nb_elements_at_lookup )
            : attribute_ { std::move( attribute ) }
            , variable_ { dynamic_cast< const VariableAttribute< double >* >(
                  attribute_.get() ) }
            , nb_elements_at_lookup_ { nb_elements_at_lookup }
        {
        }

        [[nodiscard]] index_t nb_elements() const
        {
            return variable_ != nullptr ? variable_->size()
                                        : nb_elements_at_lookup_;
        }

        [[nodiscard]] std::string_view name() const
        {
            return attribute_->name();
        }

        [[nodiscard]] double default_value() const
        {
            return attribute_->default_value();
        }

        [[nodiscard]] double value( index_t element ) const
        {
            quarn::detail::check_index( element, nb_elements(),
                "ReadOnlyAttributeDouble.value", "elements" );
            return attribute_->value( element );
        }

        [[nodiscard]] py::array_t< double > values() const
        {
            const auto count = nb_elements();
            py::array_t< double > result( count );
            auto output = result.mutable_unchecked< 1 >();
            for ( index_t element = 0; element < count; ++element )
            {
                output( element ) = attribute_->value( element );
            }
            return result;
        }

    private:
        std::shared_ptr< const ReadOnlyAttribute< double > > attribute_;
        const VariableAttribute< double >* variable_;
        index_t nb_elements_at_lookup_;
    };
} // namespace

namespace quarn::detail
{
    void bind_attribute_manager( py::module_& module )
    {
        py::class_< DoubleAttributeReader >( module, "ReadOnlyAttributeDouble" )
            .def( "name", &DoubleAttributeReader::name )
            .def( "default_value", &DoubleAttributeReader::default_value )
            .def( "nb_elements", &DoubleAttributeReader::nb_elements )
            .def( "__len__", &DoubleAttributeReader::nb_elements )
            .def( "value", &DoubleAttributeReader::value )
            .def( "values", &DoubleAttributeReader::values );

        // Managers belong to a mesh or a grid and are only ever handed out by
        // reference; Python cannot create one.
        py::class_< AttributeManager >( module, "AttributeManager" )
            .def( "nb_elements", &AttributeManager::nb_elements )
            .def( "attribute_names", &AttributeManager::attribute_names )
            .def( "attribute_exists", &AttributeManager::attribute_exists )
            .def( "find_attribute_double",
                []( const AttributeManager& manager, std::string_view name )
                {
                    return DoubleAttributeReader {
                        manager.find_attribute< double >( name ),
                        manager.nb_elements()
                    };
                } );
    }
} // namespace quarn::detail
