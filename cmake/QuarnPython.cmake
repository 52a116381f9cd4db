# Python extension modules and their pytest suites. Included by each folder
# that builds a module, so that the variables below are set there too.

# Every module of the build tree lands in one folder, so that a single
# PYTHONPATH entry reaches them all (the tests use it).
set(QUARN_PYTHON_BUILD_DIR "${PROJECT_BINARY_DIR}/python")
# Under a /usr prefix this is where Debian's python3 looks already; under any
# other prefix it is the one PYTHONPATH entry the README names.
set(QUARN_PYTHON_INSTALL_DIR "lib/python3/dist-packages"
  CACHE STRING "Install folder of the Python modules, relative to the prefix")

# quarn_add_python_module(<target> MODULE_NAME <name> SOURCES ... DEPS ...)
function(quarn_add_python_module target)
  cmake_parse_arguments(ARG "" "MODULE_NAME" "SOURCES;DEPS" ${ARGN})
  # pybind11 turns on link-time optimisation unless this is defined: a slow
  # link that ccache cannot cache, for no measurable gain in thin wrappers.
  set(CMAKE_INTERPROCEDURAL_OPTIMIZATION OFF)
  pybind11_add_module(${target} MODULE ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} Corvane::python_support)
  # Installed modules find the project's libraries from their own folder:
  # the prefix's library folder, or beside them as pip installs them (setup.py).
  file(RELATIVE_PATH to_libdir "/prefix/${QUARN_PYTHON_INSTALL_DIR}"
       "/prefix/${CMAKE_INSTALL_LIBDIR}")
  set_target_properties(${target} PROPERTIES
    OUTPUT_NAME "${ARG_MODULE_NAME}"
    LIBRARY_OUTPUT_DIRECTORY "${QUARN_PYTHON_BUILD_DIR}"
    INSTALL_RPATH "$ORIGIN/${to_libdir};$ORIGIN/quarn_numerics.libs")
  install(TARGETS ${target} LIBRARY DESTINATION "${QUARN_PYTHON_INSTALL_DIR}")
endfunction()

# quarn_add_pytest(<name> DIRECTORY <tests folder>): one ctest test running the
# folder's pytest suite against the modules of the build tree. Modules built
# with the sanitizers cannot load into an uninstrumented interpreter, so such
# builds register no Python test.
function(quarn_add_pytest name)
  cmake_parse_arguments(ARG "" "DIRECTORY" "" ${ARGN})
  if(NOT QUARN_BUILD_TESTS OR QUARN_SANITIZE)
    return()
  endif()
  add_test(NAME ${name}
    COMMAND "${Python_EXECUTABLE}" -m pytest -q -p no:cacheprovider "${ARG_DIRECTORY}")
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "PYTHONPATH=${QUARN_PYTHON_BUILD_DIR};PYTHONDONTWRITEBYTECODE=1"
    LABELS python)
endfunction()
