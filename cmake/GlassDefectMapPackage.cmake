# The CMake package both installs share (ours on Linux, and the Visual Studio
# build's): the exported targets, the package's config file from its template, and its
# version file, under GDM_INSTALL_CMAKEDIR, which the including file sets.
include(CMakePackageConfigHelpers)

install(EXPORT GlassDefectMapTargets
  NAMESPACE GlassDefectMap::
  FILE GlassDefectMapTargets.cmake
  DESTINATION ${GDM_INSTALL_CMAKEDIR})

configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/GlassDefectMapConfig.cmake.in
  ${PROJECT_BINARY_DIR}/cmake/GlassDefectMapConfig.cmake
  INSTALL_DESTINATION ${GDM_INSTALL_CMAKEDIR})
# Before 1.0 the soname holds the minor version, so only the same minor version is
# compatible.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/cmake/GlassDefectMapConfigVersion.cmake
  VERSION ${PROJECT_VERSION}
  COMPATIBILITY SameMinorVersion)
install(FILES
  ${PROJECT_BINARY_DIR}/cmake/GlassDefectMapConfig.cmake
  ${PROJECT_BINARY_DIR}/cmake/GlassDefectMapConfigVersion.cmake
  DESTINATION ${GDM_INSTALL_CMAKEDIR})
