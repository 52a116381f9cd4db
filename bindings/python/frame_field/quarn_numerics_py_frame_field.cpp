#include <pybind11/pybind11.h>

#include <corvane/python/python_binding.hpp>

#include <quarn/numerics/frame_field/numerics_frame_field_library.hpp>

// Only the library start-up is offered to Python; importing the module does
// not initialise the library and does not load the platform module.
PYBIND11_MODULE( quarn_numerics_py_frame_field, module )
{
    module.doc() = "Quarn-Numerics Python binding for frame field";
    // No constructor: the library object is the platform's singleton.
    pybind11::class_< quarn::NumericsFrameFieldLibrary >(
        module, "NumericsFrameFieldLibrary" )
        .def_static(
            "initialize", &quarn::NumericsFrameFieldLibrary::initialize );
    quarn::detail::refuse_instances_without_init( module );
}
