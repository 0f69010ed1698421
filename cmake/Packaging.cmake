# Installation (cmake --install) and the Debian package (cpack -G DEB).
# The version record's facts: file version 0.8.0.0, product version 0.8.0.1,
# product name "QUARNE ZB-Series ﾕｰﾃｨﾘﾃｨ", internal name "ZB-Firmcast".
set(FIRMCAST_FILE_VERSION "0.8.0.0")
set(FIRMCAST_PRODUCT_VERSION "0.8.0.1")
set(FIRMCAST_PRODUCT_NAME "QUARNE ZB-Series ﾕｰﾃｨﾘﾃｨ")
set(FIRMCAST_INTERNAL_NAME "ZB-Firmcast")

include(GNUInstallDirs)
if(TARGET zb-firmcast)
  install(TARGETS zb-firmcast RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/zb-firmcast.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${PROJECT_SOURCE_DIR}/app/resources/icon_32.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/32x32/apps RENAME zb-firmcast.png)
  install(FILES ${PROJECT_SOURCE_DIR}/app/resources/icon_16.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/16x16/apps RENAME zb-firmcast.png)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/VERSION.in ${PROJECT_BINARY_DIR}/packaging/VERSION @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/packaging/VERSION DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()

set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "zb-firmcast")
set(CPACK_PACKAGE_VENDOR "QUARNE")
set(CPACK_PACKAGE_VERSION "${FIRMCAST_PRODUCT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${FIRMCAST_PRODUCT_NAME}: firmware upgrade for the QUARNE ZBN30e router")
# The long description carries the version record's facts: a .deb has no
# fields of its own for them (CPack writes no custom control fields), and
# share/doc/zb-firmcast/VERSION repeats them on the installed system.
set(CPACK_PACKAGE_DESCRIPTION
    "${FIRMCAST_INTERNAL_NAME} upgrades a QUARNE ZBN30e router to the firmware revision it\n\
carries inside itself (QUARNE ZBN30e Rev. 3.02.15), over the router's TELNET\n\
console and TFTP.\n\
\n\
Product name:     ${FIRMCAST_PRODUCT_NAME}\n\
Internal name:    ${FIRMCAST_INTERNAL_NAME}\n\
File version:     ${FIRMCAST_FILE_VERSION}\n\
Product version:  ${FIRMCAST_PRODUCT_VERSION}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "net")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "ZB-Firmcast maintainers <maintainers@zb-firmcast.invalid>")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Beyond the libraries shlibdeps finds: the Japanese font of the dialogs, and
# the X11 platform plugin Qt loads at run time (libqt6gui6 only recommends it,
# and without it the program cannot open its window on a desktop).
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-ipafont-gothic, qt6-qpa-plugins")
# Installed binaries are stripped (build the package from a Release build).
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://zb-firmcast.invalid/")
include(CPack)
