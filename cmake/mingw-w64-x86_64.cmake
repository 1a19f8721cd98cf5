# Cross-compiling for 64-bit Windows with mingw-w64, the threads variant built on POSIX
# threads (-posix): std::mutex, std::thread and std::call_once need it. The SDK headers
# and import libraries are mingw-w64's own.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(GDM_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${GDM_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${GDM_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${GDM_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${GDM_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
