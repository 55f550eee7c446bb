# Cross-compiling for 64-bit Windows with Debian's mingw-w64 (posix threads, so that std::thread,
# std::mutex and Qt's threads work). Used by the `windows` preset and by
# scripts/build-qt-windows.sh for Qt itself. The compilers are named directly: no
# update-alternatives change is needed on the build machine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(KINORELL_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${KINORELL_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KINORELL_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${KINORELL_MINGW_TRIPLET}-windres)
set(CMAKE_AR ${KINORELL_MINGW_TRIPLET}-gcc-ar-posix CACHE FILEPATH "archiver")
set(CMAKE_RANLIB ${KINORELL_MINGW_TRIPLET}-gcc-ranlib-posix CACHE FILEPATH "ranlib")
set(CMAKE_STRIP ${KINORELL_MINGW_TRIPLET}-strip CACHE FILEPATH "strip")

# Libraries and headers for Windows come from the mingw-w64 root (and from the prefixes the
# caller adds, such as the Qt for Windows); programs run during the build are the host's own.
list(APPEND CMAKE_FIND_ROOT_PATH /usr/${KINORELL_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
