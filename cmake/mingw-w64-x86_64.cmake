# Cross build for 64-bit Windows with Debian's MinGW-w64 compilers.
#
#   cmake -S . -B build/windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DTAPIREL_BUILD_GUI=OFF
#
# Debian ships no Qt for MinGW, so only the window-free code, the Windows
# backends and their tests are built this way; the tests run under wine64
# through CMAKE_CROSSCOMPILING_EMULATOR, so plain ctest runs them.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TAPIREL_MINGW_PREFIX x86_64-w64-mingw32)

# The -posix flavour: its libstdc++ has std::thread and std::mutex, which
# GoogleTest uses; the -win32 flavour lacks them.
find_program(CMAKE_C_COMPILER NAMES ${TAPIREL_MINGW_PREFIX}-gcc-posix REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${TAPIREL_MINGW_PREFIX}-g++-posix REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${TAPIREL_MINGW_PREFIX}-windres REQUIRED)
find_program(CMAKE_AR NAMES ${TAPIREL_MINGW_PREFIX}-gcc-ar-posix ${TAPIREL_MINGW_PREFIX}-ar REQUIRED)
find_program(CMAKE_RANLIB NAMES ${TAPIREL_MINGW_PREFIX}-gcc-ranlib-posix ${TAPIREL_MINGW_PREFIX}-ranlib REQUIRED)

set(CMAKE_FIND_ROOT_PATH /usr/${TAPIREL_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# A self-contained .exe: no libgcc, libstdc++ or winpthread DLL to copy next
# to it or to find on the emulator's search path.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Debian puts the 64-bit loader outside PATH (/usr/lib/wine/wine64).
find_program(TAPIREL_WINE64 NAMES wine64 PATHS /usr/lib/wine /usr/lib64/wine NO_CMAKE_FIND_ROOT_PATH)
if(TAPIREL_WINE64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TAPIREL_WINE64})
endif()
