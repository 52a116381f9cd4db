#include <memory>
#include <string>
#include <string_view>

#include <pybind11/pybind11.h>

#include <corvane/python/python_binding.hpp>

#include <corvane/mesh/triangulated_surface.hpp>
#include <quarn/numerics/surface/lscm_parameterization.hpp>
#include <quarn/numerics/surface/numerics_surface_library.hpp>
#include <quarn/numerics/surface/surface_conversion.hpp>

namespace
{
    using Surface3D = quarn::TriangulatedSurface< 3 >;

    // Surfaces come as pointers so that None is refused with TypeError like
    // any other wrong argument, before the library sees it.
    const Surface3D& surface_argument(
        const Surface3D* surface, std::string_view operation )
    {
        if ( surface == nullptr )
        {
            throw pybind11::type_error { std::string { operation }
                + "(): the surface must be a "
                  "corvane.TriangulatedSurface3D, "
                  "not None." };
        }
        return *surface;
    }
} // namespace

// The surface classes are those of the platform module, which this module
// does not import: they exist once the caller has imported corvane. Importing
// does not initialise the library either.
PYBIND11_MODULE( quarn_numerics_py_surface, module )
{
    module.doc() = "Quarn-Numerics Python binding for surface";
    // No constructor: the library object is the platform's singleton.
    pybind11::class_< quarn::NumericsSurfaceLibrary >(
        module, "NumericsSurfaceLibrary" )
        .def_static( "initialize", &quarn::NumericsSurfaceLibrary::initialize );
    // Names are taken as str, bytes or bytearray; the returned surface is
    // owned by its Python object and independent of the input surface.
    module.def( "convert_surface3d_into_2d",
        []( const Surface3D* surface, std::string_view name )
        {
            return quarn::convert_surface3d_into_2d(
                surface_argument( surface, "convert_surface3d_into_2d" ),
                name );
        } );
    module.def( "compute_LSCM_parameterization",
        []( const Surface3D* surface, std::string_view name )
        {
            quarn::compute_LSCM_parameterization(
                surface_argument( surface, "compute_LSCM_parameterization" ),
                name );
        } );
    quarn::detail::refuse_instances_without_init( module );
}
