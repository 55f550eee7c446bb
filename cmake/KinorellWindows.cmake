# The Windows build (`cmake --preset windows`): cross-compiled with mingw-w64 (the toolchain file
# cmake/mingw-w64-x86_64.cmake) against the Qt for Windows that scripts/build-qt-windows.sh makes,
# with GoogleTest built from Debian's sources, and Wine as the emulator that runs the tests.

# Qt for Windows: its folder from the cache variable, else $KINORELL_QT_WINDOWS, else the folder
# scripts/build-qt-windows.sh uses by default.
set(default_qt "$ENV{KINORELL_QT_WINDOWS}")
if(NOT default_qt)
  if(DEFINED ENV{XDG_CACHE_HOME} AND NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
    set(default_qt "$ENV{XDG_CACHE_HOME}/kinorell/qt6-windows-6.4.2")
  else()
    set(default_qt "$ENV{HOME}/.cache/kinorell/qt6-windows-6.4.2")
  endif()
endif()
set(KINORELL_QT_WINDOWS "${default_qt}" CACHE PATH
    "Qt for Windows, as scripts/build-qt-windows.sh installs it")
if(NOT EXISTS "${KINORELL_QT_WINDOWS}/lib/cmake/Qt6/Qt6Config.cmake")
  message(FATAL_ERROR "No Qt for Windows in ${KINORELL_QT_WINDOWS}: scripts/build-qt-windows.sh "
                      "builds it there (or set KINORELL_QT_WINDOWS to where it is)")
endif()
list(APPEND CMAKE_FIND_ROOT_PATH "${KINORELL_QT_WINDOWS}")
list(APPEND CMAKE_PREFIX_PATH "${KINORELL_QT_WINDOWS}")
# moc, rcc and uic are the Linux Qt's; Debian keeps its CMake packages under the multiarch folder.
set(QT_HOST_PATH /usr)
set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake)

# In the project's own code windows.h defines no min/max over the standard library's and Qt's, and
# leaves out the rarely used APIs.
target_compile_definitions(kinorell_options INTERFACE NOMINMAX WIN32_LEAN_AND_MEAN)

# The toolchain's own DLLs, which every program built with it needs beside itself.
set(KINORELL_MINGW_DLLS)
foreach(dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
                  OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT IS_ABSOLUTE "${path}" OR NOT EXISTS "${path}")
    message(FATAL_ERROR "${CMAKE_CXX_COMPILER} does not know where ${dll} is")
  endif()
  file(REAL_PATH "${path}" path)
  list(APPEND KINORELL_MINGW_DLLS "${path}")
endforeach()

if(NOT KINORELL_FUZZ)
  # GoogleTest from Debian's sources (package googletest), built for Windows with the project.
  set(googletest_source /usr/src/googletest)
  if(NOT EXISTS ${googletest_source}/CMakeLists.txt)
    message(FATAL_ERROR "No GoogleTest sources in ${googletest_source}: "
                        "scripts/install-deps.sh windows installs them")
  endif()
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
  add_subdirectory(${googletest_source} ${PROJECT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL
                   SYSTEM)

  # The tests run under Wine, in a prefix of this build, with Qt's and the toolchain's DLLs on
  # its path (tests/wine/wine_run.sh.in). `build-windows/wine-run PROGRAM.exe` runs a program the
  # same way by hand.
  set(dll_dirs "${KINORELL_QT_WINDOWS}/bin")
  foreach(dll ${KINORELL_MINGW_DLLS})
    get_filename_component(dir "${dll}" DIRECTORY)
    list(APPEND dll_dirs "${dir}")
  endforeach()
  list(REMOVE_DUPLICATES dll_dirs)
  list(TRANSFORM dll_dirs PREPEND "Z:")
  list(JOIN dll_dirs ";" KINORELL_WINE_PATH)
  string(REPLACE "/" "\\\\" KINORELL_WINE_PATH "${KINORELL_WINE_PATH}")
  set(KINORELL_WINE_PREFIX "${PROJECT_BINARY_DIR}/wine-prefix")
  configure_file(${PROJECT_SOURCE_DIR}/tests/wine/wine_run.sh.in ${PROJECT_BINARY_DIR}/wine-run
                 @ONLY FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
                 GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${PROJECT_BINARY_DIR}/wine-run)
endif()

# kinorell_windows_resources(TARGET FILE_NAME DESCRIPTION [ADMIN]): the icon, the version
# information and the manifest of a program (packaging/windows/program.rc.in); ADMIN asks Windows
# for an administrator's rights when it starts.
function(kinorell_windows_resources target file_name description)
  set(KINORELL_FILE_NAME ${file_name})
  set(KINORELL_DESCRIPTION "${description}")
  set(KINORELL_EXECUTION_LEVEL asInvoker)
  if("ADMIN" IN_LIST ARGN)
    set(KINORELL_EXECUTION_LEVEL requireAdministrator)
  endif()
  set(KINORELL_ICON ${PROJECT_SOURCE_DIR}/packaging/windows/kinorell.ico)
  set(dir ${PROJECT_BINARY_DIR}/packaging/windows)
  set(KINORELL_MANIFEST ${dir}/${file_name}.manifest)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/program.manifest.in ${KINORELL_MANIFEST}
                 @ONLY)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/program.rc.in ${dir}/${file_name}.rc
                 @ONLY)
  target_sources(${target} PRIVATE ${dir}/${file_name}.rc)
  set_source_files_properties(${dir}/${file_name}.rc PROPERTIES OBJECT_DEPENDS
                              "${KINORELL_ICON};${KINORELL_MANIFEST}")
  set_target_properties(${target} PROPERTIES OUTPUT_NAME ${file_name})
endfunction()
