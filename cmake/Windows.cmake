# The Windows build, included by the top-level CMakeLists.txt when the target is Windows.
# With Microsoft's compiler it is the control alone against Microsoft's MFC (Msvc.cmake);
# what follows is the MinGW build (the windows preset), which brings our MFC subset.
if(MSVC)
  include(${CMAKE_CURRENT_LIST_DIR}/Msvc.cmake)
  return()
endif()

# Every program and library lands in bin/, with the toolchain's C++ runtime beside them,
# so that the folder runs as it is (under Wine, or copied to a Windows machine).
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)
set(CMAKE_LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)
# GlassMfc.dll and GlassDefectMap.dll, as Windows names libraries; the import libraries keep
# mingw-w64's lib*.dll.a.
set(CMAKE_SHARED_LIBRARY_PREFIX "")

add_subdirectory(platform/mingw)
add_subdirectory(src)
add_subdirectory(apps/glassmap/win32)
# What the control calls on the real platform: COM, the imaging component, Direct2D and
# DirectWrite, through the toolchain's import libraries.
target_link_libraries(GlassDefectMap PRIVATE ole32 windowscodecs d2d1 dwrite uuid)

# The C++ runtime of the toolchain, which every module here links dynamically.
foreach(dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
                  OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT IS_ABSOLUTE "${path}" OR NOT EXISTS "${path}")
    message(FATAL_ERROR "the toolchain has no ${dll}")
  endif()
  file(COPY ${path} DESTINATION ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})
endforeach()

# The Windows build's tests run on Wine (scripts/test-windows).
enable_testing()
include(tests/wine/wine_tests.cmake)
