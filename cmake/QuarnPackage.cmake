# Installs the CMake package so that outside projects can write
#   find_package(QuarnNumerics CONFIG) and link Quarn::NumericsScalarFunction.
include(CMakePackageConfigHelpers)
set(config_dir "${CMAKE_INSTALL_LIBDIR}/cmake/QuarnNumerics")

get_property(namespaces GLOBAL PROPERTY QUARN_EXPORT_NAMESPACES)
list(REMOVE_DUPLICATES namespaces)
# The platform comes first: the Quarn targets link against it.
list(SORT namespaces)
set(QUARN_EXPORT_FILES "")
foreach(namespace IN LISTS namespaces)
  install(EXPORT QuarnNumericsTargets-${namespace}
    NAMESPACE ${namespace}::
    FILE ${namespace}Targets.cmake
    DESTINATION ${config_dir})
  string(APPEND QUARN_EXPORT_FILES "include(\"\${CMAKE_CURRENT_LIST_DIR}/${namespace}Targets.cmake\")\n")
endforeach()

configure_package_config_file(cmake/QuarnNumericsConfig.cmake.in
  "${PROJECT_BINARY_DIR}/QuarnNumericsConfig.cmake"
  INSTALL_DESTINATION ${config_dir})
write_basic_package_version_file("${PROJECT_BINARY_DIR}/QuarnNumericsConfigVersion.cmake"
  COMPATIBILITY SameMinorVersion)
install(FILES "${PROJECT_BINARY_DIR}/QuarnNumericsConfig.cmake"
              "${PROJECT_BINARY_DIR}/QuarnNumericsConfigVersion.cmake"
        DESTINATION ${config_dir})
