# Where an installed Tarvex puts its files (the usual places of a Linux distribution), and the
# Debian package made from them with CPack (scripts/package). The program itself is installed by
# src/app; tests and benchmarks are never installed.
include(GNUInstallDirs)

set(TARVEX_PACKAGING_DIR ${CMAKE_CURRENT_LIST_DIR})

install(FILES ${TARVEX_PACKAGING_DIR}/tarvex.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
# The application icon in the hicolor theme, one picture drawn for each size (draw_icons.py).
foreach(size 16 22 24 32 48)
  install(FILES ${PROJECT_SOURCE_DIR}/resources/icons/MAINICON-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME tarvex.png)
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${TARVEX_PACKAGING_DIR}/copyright
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tarvex)
# What software centres show (AppStream), named after its component id.
install(FILES ${TARVEX_PACKAGING_DIR}/org.tarvex.tarvex.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
# The manual page and the package's change log, compressed the reproducible way Debian wants.
find_program(TARVEX_GZIP gzip REQUIRED)
set(TARVEX_PACKAGING_OUT ${CMAKE_BINARY_DIR}/packaging)
add_custom_command(OUTPUT ${TARVEX_PACKAGING_OUT}/tarvex.1.gz ${TARVEX_PACKAGING_OUT}/changelog.gz
  COMMAND ${CMAKE_COMMAND} -E make_directory ${TARVEX_PACKAGING_OUT}
  COMMAND sh -c "'${TARVEX_GZIP}' -9nc '${TARVEX_PACKAGING_DIR}/tarvex.1' > '${TARVEX_PACKAGING_OUT}/tarvex.1.gz'"
  COMMAND sh -c "'${TARVEX_GZIP}' -9nc '${TARVEX_PACKAGING_DIR}/changelog' > '${TARVEX_PACKAGING_OUT}/changelog.gz'"
  DEPENDS ${TARVEX_PACKAGING_DIR}/tarvex.1 ${TARVEX_PACKAGING_DIR}/changelog
  VERBATIM)
add_custom_target(tarvex_packaging_files ALL
  DEPENDS ${TARVEX_PACKAGING_OUT}/tarvex.1.gz ${TARVEX_PACKAGING_OUT}/changelog.gz)
install(FILES ${TARVEX_PACKAGING_OUT}/tarvex.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${TARVEX_PACKAGING_OUT}/changelog.gz DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tarvex)

# The Debian package.
set(TARVEX_PACKAGE_MAINTAINER "The Tarvex developers <tarvex@example.org>"
    CACHE STRING "Maintainer named in the Debian package")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tarvex)
set(CPACK_PACKAGE_VENDOR "The Tarvex developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${TARVEX_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "POP3 mailbox watcher for the notification area")
# The long description, in lines of Debian's usual width.
set(CPACK_PACKAGE_DESCRIPTION "Tarvex sits in the notification area and watches one POP3 mailbox.
Its tray picture tells how many messages wait on the server. It checks at
start-up, on a timer and on demand, and announces new mail by sound, by
starting your mail program and by a message box. Its main window lists the
messages on the server and opens, saves, prints and deletes them.")
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TARVEX_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION mail)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries the program links come from dpkg-shlibdeps; the new-mail sound is a theme's, and
# the texts of Qt's own dialogs in the user's language come from Qt's catalogs.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "sound-theme-freedesktop, qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
