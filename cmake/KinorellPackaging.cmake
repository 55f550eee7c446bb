# What `cmake --install` puts on a system and what `cpack -G DEB` packs: the programs a user runs
# (kinorell, kinorell-movie, KinorellSetup), the desktop entry, the icons, the AppStream metainfo
# and the manual pages. Everything of it belongs to the component "kinorell", and only that
# component is packed: the simulator and the test programs stay out whatever else installs.
include(GNUInstallDirs)

set(KINORELL_HOMEPAGE "https://kinorell.example.org" CACHE STRING
    "The project's web address, for the package and the AppStream metainfo")
set(KINORELL_SCREENSHOT_URL "${KINORELL_HOMEPAGE}/docs" CACHE STRING
    "Where the PNGs of docs/ are published, for the AppStream metainfo")
set(KINORELL_APPSTREAM_ID "org.example.kinorell.Kinorell")
set(KINORELL_MAINTAINER "The Kinorell developers <kinorell@example.org>")
# The date of this release, written into the metainfo, the manual pages and the changelog.
set(KINORELL_RELEASE_DATE "2026-12-16")
set(KINORELL_RELEASE_DATE_RFC2822 "Wed, 16 Dec 2026 12:00:00 +0000")

set(packaging ${PROJECT_SOURCE_DIR}/packaging)
set(generated ${PROJECT_BINARY_DIR}/packaging)
set(component COMPONENT kinorell)

install(TARGETS kinorell kinorell-movie KinorellSetup RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
        ${component})
install(FILES ${packaging}/kinorell.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications
        ${component})
install(FILES ${PROJECT_SOURCE_DIR}/src/ui/resources/kinorell.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps ${component})
install(FILES ${PROJECT_SOURCE_DIR}/src/ui/resources/kinorell.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/64x64/apps ${component})

configure_file(${packaging}/kinorell.metainfo.xml.in
               ${generated}/${KINORELL_APPSTREAM_ID}.metainfo.xml @ONLY)
install(FILES ${generated}/${KINORELL_APPSTREAM_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo ${component})

# Manual pages and the changelog are installed compressed, as Debian wants them.
find_program(KINORELL_GZIP gzip REQUIRED)
set(compressed)
foreach(page kinorell kinorell-movie KinorellSetup)
  configure_file(${packaging}/man/${page}.1 ${generated}/${page}.1 @ONLY)
  list(APPEND compressed ${generated}/${page}.1)
endforeach()
configure_file(${packaging}/changelog.in ${generated}/changelog @ONLY)
list(APPEND compressed ${generated}/changelog)
set(gz_files)
foreach(file ${compressed})
  add_custom_command(OUTPUT ${file}.gz
                     COMMAND ${KINORELL_GZIP} -9nkf ${file}
                     DEPENDS ${file} VERBATIM)
  list(APPEND gz_files ${file}.gz)
endforeach()
add_custom_target(kinorell_packaging_files ALL DEPENDS ${gz_files})
foreach(page kinorell kinorell-movie KinorellSetup)
  install(FILES ${generated}/${page}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 ${component})
endforeach()
install(FILES ${generated}/changelog.gz ${packaging}/copyright
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/kinorell ${component})

# The Debian package.
set(CPACK_PACKAGE_NAME kinorell)
set(CPACK_PACKAGE_VENDOR "The Kinorell developers")
set(CPACK_PACKAGE_CONTACT "${KINORELL_MAINTAINER}")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "record games of the game client and play them back")
set(CPACK_PACKAGE_HOMEPAGE_URL "${KINORELL_HOMEPAGE}")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_COMPONENTS_ALL kinorell)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_DEBIAN_PACKAGE_NAME kinorell)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${KINORELL_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# CPack puts the summary above this as the synopsis line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Kinorell records games of the classic, unencrypted game protocol into small
movie files (.rec) and plays them back inside the real game client. It sits
between the client and the game's servers as a relay on this machine.
.
The package holds kinorell (the program with its window), kinorell-movie
(looks into movie files from the command line) and KinorellSetup (installs
the two Windows controls into a Wine prefix).")
# Dependencies come from the libraries the programs link (dpkg-shlibdeps), not from a list.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
