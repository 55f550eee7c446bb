# The Windows release: what `cmake --install build-windows` puts into a folder, and what
# `cpack -G ZIP` and `cpack -G NSIS` make of it (scripts/package-windows.sh runs both):
#   Kinorell.exe, kinorell-movie.exe, KinorellSetup.exe, README.txt
#   the Qt and toolchain DLLs they load
#   platforms/qwindows.dll and styles/qwindowsvistastyle.dll, Qt's plugins for Windows
# Nothing else of the build installs anything (the tests and the simulator stay out).
set(packaging ${PROJECT_SOURCE_DIR}/packaging/windows)
# Installing (and packing) needs only the three programs built, not the tests.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
set(generated ${PROJECT_BINARY_DIR}/packaging/windows)

install(TARGETS kinorell kinorell-movie KinorellSetup RUNTIME DESTINATION .)
# The DLLs the programs' import tables name besides the system's own: Qt's, and the toolchain's
# runtime. They are listed here rather than found by CMake's import-table reader, which folds the
# names to lower case and then misses Qt6Core.dll on a case-sensitive file system.
foreach(module Core Gui Widgets Network)
  install(FILES ${KINORELL_QT_WINDOWS}/bin/Qt6${module}.dll DESTINATION .)
endforeach()
install(FILES ${KINORELL_MINGW_DLLS} DESTINATION .)
# Qt loads these at run time, from the folders of those names beside the program.
install(FILES ${KINORELL_QT_WINDOWS}/plugins/platforms/qwindows.dll DESTINATION platforms)
install(FILES ${KINORELL_QT_WINDOWS}/plugins/styles/qwindowsvistastyle.dll DESTINATION styles)

# The README of the release, with Windows line ends.
configure_file(${packaging}/README.txt.in ${generated}/README.txt.lf @ONLY)
file(READ ${generated}/README.txt.lf readme)
string(REPLACE "\n" "\r\n" readme "${readme}")
file(WRITE ${generated}/README.txt "${readme}")
install(FILES ${generated}/README.txt DESTINATION .)

# `cmake --install --strip` and CPack strip the programs; the DLLs are stripped here likewise.
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    file(GLOB_RECURSE dlls \"\${CMAKE_INSTALL_PREFIX}/*.dll\")
    foreach(dll \${dlls})
      execute_process(COMMAND ${CMAKE_STRIP} --strip-unneeded \${dll} COMMAND_ERROR_IS_FATAL ANY)
    endforeach()
  endif()")

# The zip and the installer: kinorell-<version>-windows-x64.zip and
# kinorell-<version>-windows-x64-setup.exe (packaging/windows/cpack_options.cmake).
set(CPACK_PACKAGE_NAME Kinorell)
set(CPACK_PACKAGE_VENDOR "The Kinorell developers")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Records games of the game client and plays them back")
set(CPACK_PACKAGE_FILE_NAME "kinorell-${PROJECT_VERSION}-windows-x64")
set(CPACK_PACKAGE_INSTALL_DIRECTORY Kinorell)
set(CPACK_GENERATOR ZIP NSIS)
set(CPACK_STRIP_FILES ON)
set(CPACK_PROJECT_CONFIG_FILE ${packaging}/cpack_options.cmake)
# The installer is made from packaging/windows/NSIS.template.in: a per-user install.
list(PREPEND CMAKE_MODULE_PATH ${packaging})
set(CPACK_KINORELL_ICON ${packaging}/kinorell.ico)
set(CPACK_NSIS_COMPRESSOR "/SOLID lzma")
include(CPack)
