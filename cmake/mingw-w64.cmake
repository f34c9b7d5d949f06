# Cross-compiling for 64-bit Windows with MinGW-w64, the posix-threads variant (std::thread
# and GoogleTest need it; the win32 one has no std::mutex in GCC 12).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TARVIK_MINGW_PREFIX x86_64-w64-mingw32)
find_program(CMAKE_C_COMPILER NAMES ${TARVIK_MINGW_PREFIX}-gcc-posix REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${TARVIK_MINGW_PREFIX}-g++-posix REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${TARVIK_MINGW_PREFIX}-windres)

# TARVIK_MINGW_FIND_ROOT: more prefixes of Windows libraries (the cross-built Qt and its
# SQL client libraries), searched as the toolchain's own; try_compile projects see it too.
set(CMAKE_FIND_ROOT_PATH /usr/${TARVIK_MINGW_PREFIX} ${TARVIK_MINGW_FIND_ROOT})
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TARVIK_MINGW_FIND_ROOT)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The compiler's runtime (libstdc++, libgcc, winpthread) is shared by the programs and Qt's
# DLLs: its DLLs travel with them.

# ctest and test discovery run the programs through Wine where it is installed.
find_program(TARVIK_WINE NAMES wine)
if(TARVIK_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TARVIK_WINE})
endif()
