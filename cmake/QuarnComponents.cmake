# One helper per kind of target so that every layer is declared the same way.

# quarn_unity_build(<target>): compiles the target's sources in batches
# (QUARN_UNITY_BUILD). A batch includes its sources, so GCC takes them for
# headers and warns when a class holds a type of their anonymous namespace;
# each source is still compiled once, so that warning is off for batches.
function(quarn_unity_build target)
  if(QUARN_UNITY_BUILD)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON)
    target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
  endif()
endfunction()

# quarn_add_library(<target>
#   OUTPUT_NAME <file name without lib prefix> EXPORT_NAMESPACE <Corvane|Quarn> EXPORT_NAME <name>
#   INCLUDE_DIR <dir holding the public include tree> SOURCES ... [PUBLIC_DEPS ...] [PRIVATE_DEPS ...])
function(quarn_add_library target)
  cmake_parse_arguments(ARG "" "OUTPUT_NAME;EXPORT_NAMESPACE;EXPORT_NAME;INCLUDE_DIR"
                        "SOURCES;PUBLIC_DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${target} SHARED ${ARG_SOURCES})
  add_library(${ARG_EXPORT_NAMESPACE}::${ARG_EXPORT_NAME} ALIAS ${target})
  set_target_properties(${target} PROPERTIES
    OUTPUT_NAME "${ARG_OUTPUT_NAME}"
    EXPORT_NAME "${ARG_EXPORT_NAME}"
    VERSION ${PROJECT_VERSION}
    SOVERSION ${PROJECT_VERSION_MAJOR})
  target_include_directories(${target} PUBLIC
    "$<BUILD_INTERFACE:${ARG_INCLUDE_DIR}>"
    "$<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>")
  target_link_libraries(${target} PUBLIC ${ARG_PUBLIC_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  quarn_unity_build(${target})
  install(TARGETS ${target} EXPORT QuarnNumericsTargets-${ARG_EXPORT_NAMESPACE}
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(DIRECTORY "${ARG_INCLUDE_DIR}/" DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
    FILES_MATCHING PATTERN "*.hpp")
  set_property(GLOBAL APPEND PROPERTY QUARN_EXPORT_NAMESPACES ${ARG_EXPORT_NAMESPACE})
endfunction()

# quarn_add_test(<name> SOURCES ... DEPS ...): one GoogleTest executable, each case a ctest test.
function(quarn_add_test name)
  if(NOT QUARN_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES UNITY_BUILD OFF)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} quarn_test_support GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS "${name}")
endfunction()

# quarn_add_benchmark(<name> SOURCES ... DEPS ...)
function(quarn_add_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark)
  target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}/benchmarks/support")
endfunction()
