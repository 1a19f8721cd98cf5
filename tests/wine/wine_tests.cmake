# The Windows build's tests, run on Wine (scripts/test-windows): the scenes of scenes.txt
# drawn by glassmap.exe and compared with the same scenes drawn by the Linux glassmap.
# They need a Linux build beside this one for glassmap and gdm_wine_compare.
set(GDM_LINUX_BUILD_DIR ${PROJECT_SOURCE_DIR}/build/debug CACHE PATH
    "The Linux build whose glassmap and gdm_wine_compare the Wine tests use")

set(wine_dir ${CMAKE_CURRENT_LIST_DIR})

# Our platform/sdk headers promise no macro that the real headers of the same names lack.
add_test(NAME sdk_headers
  COMMAND ${wine_dir}/check-sdk-headers ${PROJECT_SOURCE_DIR}/platform/sdk/include c++
          ${CMAKE_CXX_COMPILER})
# The DLL's exports against the stored list (GlassDefectMap.dll.exports): none may go.
add_test(NAME dll_exports
  COMMAND ${wine_dir}/check-exports ${CMAKE_OBJDUMP} $<TARGET_FILE:GlassDefectMap>
          ${wine_dir}/GlassDefectMap.dll.exports)
set(wine_state ${PROJECT_BINARY_DIR}/wine)
set(wine_frames ${PROJECT_BINARY_DIR}/wine-frames)
set(wine_results ${PROJECT_BINARY_DIR}/wine-results)
set(wine_session ${wine_dir}/wine-session ${wine_state})

# One Wine session for all of them: an X server and a fresh prefix first, ended last.
add_test(NAME wine.setup COMMAND ${wine_session} start)
set_tests_properties(wine.setup PROPERTIES FIXTURES_SETUP wine TIMEOUT 120)
add_test(NAME wine.cleanup COMMAND ${wine_session} stop)
set_tests_properties(wine.cleanup PROPERTIES FIXTURES_CLEANUP wine TIMEOUT 60)

# Every scene in one glassmap.exe process; the drive Z: of Wine is the Linux root.
file(STRINGS ${wine_dir}/scenes.txt scene_lines)
set(scene_file ${PROJECT_BINARY_DIR}/wine-scenes.txt)
set(scene_file_text "")
set(scene_names "")
foreach(line IN LISTS scene_lines)
  string(STRIP "${line}" line)
  if(line STREQUAL "" OR line MATCHES "^#")
    continue()
  endif()
  separate_arguments(words UNIX_COMMAND "${line}")
  list(POP_FRONT words name)
  # Files of the scenes are named from this folder: DATA/x.csv. Wine's drive Z: is the
  # Linux root.
  list(TRANSFORM words REPLACE "^DATA/" "${wine_dir}/data/" OUTPUT_VARIABLE linux_words)
  list(TRANSFORM words REPLACE "^DATA/" "Z:${wine_dir}/data/" OUTPUT_VARIABLE wine_words)
  list(JOIN wine_words " " options)
  string(APPEND scene_file_text "${options} --out Z:${wine_frames}/${name}.png\n")
  list(APPEND scene_names ${name})
  set(scene_options_${name} ${linux_words})
endforeach()
file(GENERATE OUTPUT ${scene_file} CONTENT "${scene_file_text}")

# The frames folder is emptied first, so that no frame of an earlier run is compared.
add_test(NAME wine.render
  COMMAND bash -c "rm -rf \"$1\" && mkdir -p \"$1\" && shift && exec \"$@\"" render
          ${wine_frames} ${wine_session} run $<TARGET_FILE:glassmap_win32> --scenes Z:${scene_file})
# The frames are read back from the screen: no other test may put a window over them. The
# render is the fixture of every scene's test, so that a scene run alone (ctest -R
# wine.default) draws its frame afresh rather than compare an old one.
set_tests_properties(wine.render PROPERTIES FIXTURES_REQUIRED wine FIXTURES_SETUP wine_frames
                     TIMEOUT 180 RESOURCE_LOCK wine_screen)

# A window larger than the screen reads back partly black: glassmap.exe refuses it with
# status 1 and one line, before it makes a window.
add_test(NAME wine.oversized_window
  COMMAND ${wine_dir}/refuses-oversized ${wine_results} ${wine_session} run
          $<TARGET_FILE:glassmap_win32> --size 8000x6000 --out Z:${wine_results}/oversized.png)
set_tests_properties(wine.oversized_window PROPERTIES FIXTURES_REQUIRED wine TIMEOUT 60)

# The live view runs on a real window system: its frames, then it ends by itself.
add_test(NAME wine.live_view
  COMMAND ${wine_dir}/live-view ${wine_results} ${wine_session} run
          $<TARGET_FILE:glassmap_win32> --view --frames 30 --random-defects 2000)
set_tests_properties(wine.live_view PROPERTIES FIXTURES_REQUIRED wine TIMEOUT 60
                     RESOURCE_LOCK wine_screen)

foreach(name IN LISTS scene_names)
  add_test(NAME wine.${name}
    COMMAND ${wine_dir}/compare-scene ${name} ${GDM_LINUX_BUILD_DIR}/apps/glassmap/glassmap
            ${GDM_LINUX_BUILD_DIR}/tests/wine/gdm_wine_compare ${wine_frames}/${name}.png
            ${wine_results} ${scene_options_${name}})
  set_tests_properties(wine.${name} PROPERTIES FIXTURES_REQUIRED "wine;wine_frames" TIMEOUT 60)
endforeach()
add_subdirectory(${CMAKE_CURRENT_LIST_DIR}/unit ${PROJECT_BINARY_DIR}/wine-unit)
