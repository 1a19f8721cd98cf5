# The build a Visual Studio user makes, included by cmake/Windows.cmake when the compiler is
# Microsoft's (cl.exe):
#   cmake -S . -B build -G "Visual Studio 17 2022" -A x64
#   cmake --build build --config Release
#   cmake --install build --config Release --prefix C:/GlassDefectMap
# The control alone, against the real Windows SDK and Microsoft's MFC: nothing of platform/
# (our SDK and MFC subsets stand in for those on systems that lack them) takes part, and
# neither do the tests, the benchmarks or glassmap, which need that platform.
#
# MFC, as an extension library requires, is the shared one (CMAKE_MFC_FLAG 2: "Use MFC in
# a Shared DLL", _AFXDLL), with the multi-byte character set (_MBCS) the library is built
# for; the library itself is compiled with _AFXEXT (src/CMakeLists.txt), which makes
# AFX_EXT_CLASS export CGlassDefectMap, and without _USRDLL, which would make it a regular
# MFC DLL with its own module state. Microsoft's C runtime calls the extension library's
# raw hook (afxdllx.h) itself, so it needs none of the MinGW entry glue. /fp:precise, the
# compiler's default, stays without /fp:contract: the view transform is single operations.
#
# Installed: bin/GlassDefectMap.dll, lib/GlassDefectMap.lib (the import library),
# include/GlassDefectMap/GlassDefectMap.h and the CMake package (lib/cmake/GlassDefectMap:
# find_package(GlassDefectMap), target GlassDefectMap::GlassDefectMap, which carries
# _AFXDLL and _MBCS to the host).
set(CMAKE_MFC_FLAG 2)
set(GDM_MSVC_DEFINITIONS _AFXDLL _MBCS)
add_compile_definitions(${GDM_MSVC_DEFINITIONS})
add_compile_options(/W4)

add_subdirectory(src)
# What the control calls on the platform: COM, the imaging component, Direct2D and
# DirectWrite, through the SDK's import libraries.
target_link_libraries(GlassDefectMap PRIVATE ole32 windowscodecs d2d1 dwrite)
# A host compiles the header as the library was compiled: shared MFC, multi-byte.
target_compile_definitions(GlassDefectMap INTERFACE ${GDM_MSVC_DEFINITIONS})
set_target_properties(GlassDefectMap PROPERTIES EXPORT_NAME GlassDefectMap)

include(CMakePackageConfigHelpers)
set(GDM_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/GlassDefectMap)
install(TARGETS GlassDefectMap
  EXPORT GlassDefectMapTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES ${PROJECT_SOURCE_DIR}/include/GlassDefectMap.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/GlassDefectMap)
include(${CMAKE_CURRENT_LIST_DIR}/GlassDefectMapPackage.cmake)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})
