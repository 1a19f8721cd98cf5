# Adds the fuzzer to a build whose root CMakeLists.txt does not add fuzz/ itself (fuzz/run
# passes this file as CMAKE_PROJECT_INCLUDE in that case). Target names are resolved when
# the build is generated, so the control's target may be defined after this runs.
add_subdirectory(${CMAKE_SOURCE_DIR}/fuzz ${CMAKE_BINARY_DIR}/fuzz)
