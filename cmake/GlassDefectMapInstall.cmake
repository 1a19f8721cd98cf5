# Installation: the libraries, the public and platform headers, the test-seam header, an
# exported CMake package (find_package(GlassDefectMap)) and a pkg-config file
# (glassdefectmap.pc), all under CMAKE_INSTALL_PREFIX.
#
# Installed tree:
#   lib/libGlassDefectMap.so, libGlassMfc.so, libGlassPlatform.so and their versioned names
#   include/GlassDefectMap/GlassDefectMap.h            the public header
#   include/GlassDefectMap/platform/*.h                 Win32, COM, Direct2D, DirectWrite, MFC
#   include/GlassDefectMap/platform/platform/capture.h  frame capture (<platform/capture.h>)
#   include/GlassDefectMap/platform/platform/input.h    the system input (<platform/input.h>)
#   include/GlassDefectMap/platform/platform/testing.h  the test seams (<platform/testing.h>)
#   lib/cmake/GlassDefectMap/                           the CMake package
#   lib/pkgconfig/glassdefectmap.pc
#   share/doc/GlassDefectMap/LICENSE
#   bin/glassmap                                        the host application, when built
#   lib/glassmap/glassmap-view.so                       its live window (--view)
include(CMakePackageConfigHelpers)

set(GDM_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/GlassDefectMap)
set(GDM_INSTALL_PLATFORM_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/GlassDefectMap/platform)

# Names inside the package: GlassDefectMap::GlassDefectMap for hosts, GlassDefectMap::
# PlatformTesting for their tests, and the two platform libraries they pull in.
set(GDM_EXPORTED_TARGETS glass_platform glass_mfc glass_platform_capture glass_platform_input
  glass_platform_testing)
set_target_properties(glass_platform PROPERTIES EXPORT_NAME Platform)
set_target_properties(glass_mfc PROPERTIES EXPORT_NAME Mfc)
set_target_properties(glass_platform_capture PROPERTIES EXPORT_NAME PlatformCapture)
set_target_properties(glass_platform_input PROPERTIES EXPORT_NAME PlatformInput)
set_target_properties(glass_platform_testing PROPERTIES EXPORT_NAME PlatformTesting)
if(TARGET GlassDefectMap)
  list(PREPEND GDM_EXPORTED_TARGETS GlassDefectMap)
  set_target_properties(GlassDefectMap PROPERTIES EXPORT_NAME GlassDefectMap)
endif()

install(TARGETS ${GDM_EXPORTED_TARGETS}
  EXPORT GlassDefectMapTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

if(EXISTS ${PROJECT_SOURCE_DIR}/include/GlassDefectMap.h)
  install(FILES ${PROJECT_SOURCE_DIR}/include/GlassDefectMap.h
    DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/GlassDefectMap)
endif()

# The platform headers share one folder, as the real platform's headers share one include
# path: a host writes <afxwin.h> and <d2d1.h> and finds ours.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/platform/sdk/include/ ${PROJECT_SOURCE_DIR}/platform/mfc/include/
  DESTINATION ${GDM_INSTALL_PLATFORM_INCLUDEDIR}
  FILES_MATCHING PATTERN "*.h")
# The seams header keeps its platform/ prefix under the same folder, so that
# <platform/testing.h> resolves through the platform library's include path.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/platform/capture/include/
                  ${PROJECT_SOURCE_DIR}/platform/input/include/
                  ${PROJECT_SOURCE_DIR}/platform/testing/include/
  DESTINATION ${GDM_INSTALL_PLATFORM_INCLUDEDIR}
  FILES_MATCHING PATTERN "*.h")

include(${CMAKE_CURRENT_LIST_DIR}/GlassDefectMapPackage.cmake)

# pkg-config: paths relative to the file's own folder, so that an installed tree can be
# moved as a whole and `cmake --install --prefix` may choose another prefix.
file(RELATIVE_PATH GDM_PC_TO_PREFIX /gdm-prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /gdm-prefix)
string(REGEX REPLACE "/$" "" GDM_PC_TO_PREFIX "${GDM_PC_TO_PREFIX}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/glassdefectmap.pc.in
  ${PROJECT_BINARY_DIR}/cmake/glassdefectmap.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/cmake/glassdefectmap.pc
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# The licence travels with every copy.
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})

if(TARGET glassmap)
  install(TARGETS glassmap RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  # The live window's module, which glassmap loads for --view.
  install(TARGETS glassmap_view LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/glassmap)
endif()
