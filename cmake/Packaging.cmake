# Installation (cmake --install) and the Debian package (cpack -G DEB).
# The version facts (FIRMCAST_*_VERSION, _NAME) come from
# cmake/VersionFacts.cmake, read before the programs.

# The project's web address (a reserved .invalid name until the project has
# a site of its own), and what follows from it: the AppStream id is the
# address's name reversed, and the screenshots the AppStream data names are
# the ones the build renders, published under screenshots/ there.
set(FIRMCAST_HOMEPAGE "https://zb-firmcast.invalid/")
set(FIRMCAST_APPSTREAM_ID "invalid.zb_firmcast.zb_firmcast")
set(FIRMCAST_SCREENSHOT_URL "${FIRMCAST_HOMEPAGE}screenshots/")
# The date of the release above (the changelog and the manual pages carry it
# too).
set(FIRMCAST_RELEASE_DATE "2026-12-15")

# Two Debian packages from one build, one per install component:
# zb-firmcast (component "gui": the window program, its menu entry, icons,
# AppStream data) and zb-firmcast-cli (component "cli": the command line
# program, which needs no Qt). An install() without COMPONENT belongs to the
# window program's package.
set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME gui)
include(GNUInstallDirs)
find_program(FIRMCAST_GZIP gzip REQUIRED)
set(FIRMCAST_PACKAGING_OUT ${PROJECT_BINARY_DIR}/packaging)

# firmcast_gzip(<input> <output>): <output> is <input> compressed the way
# Debian installs documentation: best compression, no name or time stamp.
function(firmcast_gzip input output)
  add_custom_command(OUTPUT ${output}
    COMMAND ${FIRMCAST_GZIP} -9 -n -c ${input} > ${output}
    DEPENDS ${input}
    VERBATIM)
endfunction()

# firmcast_package_docs(<package> <program> [COMPONENT <component>]): the
# Debian package's copyright file and changelog in share/doc/<package>, and
# the program's manual page (packaging/man/<program>.1) in share/man/man1,
# both gzipped, in the install component of that package.
function(firmcast_package_docs package program)
  cmake_parse_arguments(D "" "COMPONENT" "" ${ARGN})
  if(NOT D_COMPONENT)
    set(D_COMPONENT ${CMAKE_INSTALL_DEFAULT_COMPONENT_NAME})
  endif()
  if(NOT D_COMPONENT)
    set(D_COMPONENT Unspecified)
  endif()
  set(out ${FIRMCAST_PACKAGING_OUT}/${package})
  set(PACKAGE ${package})
  configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.in ${out}/changelog @ONLY)
  firmcast_gzip(${out}/changelog ${out}/changelog.gz)
  firmcast_gzip(${PROJECT_SOURCE_DIR}/packaging/man/${program}.1 ${out}/${program}.1.gz)
  add_custom_target(${package}-docs ALL DEPENDS ${out}/changelog.gz ${out}/${program}.1.gz)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${out}/changelog.gz
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${D_COMPONENT})
  install(FILES ${out}/${program}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT ${D_COMPONENT})
  # Its translations (packaging/man/<language>/<program>.1) in
  # share/man/<language>/man1, where man(1) finds them for that locale.
  file(GLOB translated RELATIVE ${PROJECT_SOURCE_DIR}/packaging/man ${PROJECT_SOURCE_DIR}/packaging/man/*/${program}.1)
  foreach(page ${translated})
    get_filename_component(language ${page} DIRECTORY)
    file(MAKE_DIRECTORY ${out}/${language})
    firmcast_gzip(${PROJECT_SOURCE_DIR}/packaging/man/${page} ${out}/${language}/${program}.1.gz)
    add_custom_target(${package}-docs-${language} ALL DEPENDS ${out}/${language}/${program}.1.gz)
    # Building the package's documents builds its translated pages too.
    add_dependencies(${package}-docs ${package}-docs-${language})
    install(FILES ${out}/${language}/${program}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/${language}/man1
            COMPONENT ${D_COMPONENT})
  endforeach()
endfunction()

if(TARGET zb-firmcast-cli)
  install(TARGETS zb-firmcast-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT cli)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/VERSION.in ${PROJECT_BINARY_DIR}/packaging/VERSION @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/packaging/VERSION
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/zb-firmcast-cli COMPONENT cli)
  firmcast_package_docs(zb-firmcast-cli zb-firmcast-cli COMPONENT cli)
endif()
if(TARGET zb-firmcast)
  install(TARGETS zb-firmcast RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/zb-firmcast.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  foreach(size 16 32 48 64 128 256)
    install(FILES ${PROJECT_SOURCE_DIR}/app/resources/icon_${size}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME zb-firmcast.png)
  endforeach()
  install(FILES ${PROJECT_SOURCE_DIR}/app/resources/icon.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps RENAME zb-firmcast.svg)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/VERSION.in ${PROJECT_BINARY_DIR}/packaging/VERSION @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/packaging/VERSION DESTINATION ${CMAKE_INSTALL_DOCDIR})
  firmcast_package_docs(zb-firmcast zb-firmcast)

  # The screenshots of the main window, in English (the default one) and in
  # Japanese: the program itself, rendered on Qt's offscreen platform inside
  # a network namespace of its own (its start-up check probes 192.168.0.1).
  # Not in sanitizer builds, whose runtime would judge the rendering run,
  # not the picture.
  if(TARGET zb-firmcast-screenshot AND NOT FIRMCAST_SANITIZE)
    set(shots ${FIRMCAST_PACKAGING_OUT}/screenshots)
    set(screenshots)
    # A runtime directory of its own, as a desktop session gives it (Qt
    # warns without one, and insists on mode 700).
    set(runtime ${PROJECT_BINARY_DIR}/packaging/screenshot-runtime)
    file(MAKE_DIRECTORY ${runtime})
    file(CHMOD ${runtime} DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
    foreach(shot "main-window|en_US.UTF-8" "main-window-ja|ja_JP.UTF-8")
      string(REPLACE "|" ";" shot "${shot}")
      list(GET shot 0 name)
      list(GET shot 1 locale)
      add_custom_command(OUTPUT ${shots}/${name}.png
        COMMAND ${CMAKE_COMMAND} -E make_directory ${shots}
        COMMAND ${CMAKE_COMMAND} -E env --unset=LANGUAGE QT_QPA_PLATFORM=offscreen LC_ALL=${locale} XDG_RUNTIME_DIR=${runtime}
                ${PROJECT_SOURCE_DIR}/tests/netns-run $<TARGET_FILE:zb-firmcast-screenshot> ${shots}/${name}.png
        DEPENDS zb-firmcast-screenshot
        COMMENT "Rendering the main window (${locale}) for the AppStream screenshot"
        VERBATIM)
      list(APPEND screenshots ${shots}/${name}.png)
    endforeach()
    # The AppStream data gives the pictures' sizes; they are known once the
    # pictures exist.
    set(metainfo ${FIRMCAST_PACKAGING_OUT}/${FIRMCAST_APPSTREAM_ID}.metainfo.xml)
    add_custom_command(OUTPUT ${metainfo}
      COMMAND ${CMAKE_COMMAND}
              -DINPUT=${PROJECT_SOURCE_DIR}/packaging/zb-firmcast.metainfo.xml.in
              -DOUTPUT=${metainfo}
              -DSCREENSHOT_DIR=${shots}
              -DFIRMCAST_APPSTREAM_ID=${FIRMCAST_APPSTREAM_ID}
              -DFIRMCAST_HOMEPAGE=${FIRMCAST_HOMEPAGE}
              -DFIRMCAST_SCREENSHOT_URL=${FIRMCAST_SCREENSHOT_URL}
              -DFIRMCAST_PRODUCT_VERSION=${FIRMCAST_PRODUCT_VERSION}
              -DFIRMCAST_RELEASE_DATE=${FIRMCAST_RELEASE_DATE}
              -P ${PROJECT_SOURCE_DIR}/packaging/configure_metainfo.cmake
      DEPENDS ${screenshots} ${PROJECT_SOURCE_DIR}/packaging/zb-firmcast.metainfo.xml.in
              ${PROJECT_SOURCE_DIR}/packaging/configure_metainfo.cmake
      VERBATIM)
    add_custom_target(zb-firmcast-metainfo ALL DEPENDS ${metainfo})
    install(FILES ${metainfo} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
    # The pictures themselves, as published under FIRMCAST_SCREENSHOT_URL.
    install(FILES ${screenshots} DESTINATION ${CMAKE_INSTALL_DOCDIR}/screenshots)
  endif()
endif()

set(CPACK_GENERATOR "DEB")
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL)
if(TARGET zb-firmcast)
  list(APPEND CPACK_COMPONENTS_ALL gui)
endif()
if(TARGET zb-firmcast-cli)
  list(APPEND CPACK_COMPONENTS_ALL cli)
endif()
set(CPACK_PACKAGE_NAME "zb-firmcast")
set(CPACK_PACKAGE_VENDOR "QUARNE")
set(CPACK_PACKAGE_VERSION "${FIRMCAST_PRODUCT_VERSION}")
# Each package's description begins with its own summary line, so no
# CPACK_PACKAGE_DESCRIPTION_SUMMARY (CPack would put it before both).
set(FIRMCAST_GUI_SUMMARY "${FIRMCAST_PRODUCT_NAME}: firmware upgrade for the QUARNE ZBN30e router")
# The long description carries the version record's facts: a .deb has no
# fields of its own for them (CPack writes no custom control fields), and
# share/doc/zb-firmcast/VERSION repeats them on the installed system.
set(CPACK_PACKAGE_DESCRIPTION
    "${FIRMCAST_INTERNAL_NAME} upgrades a QUARNE ZBN30e router to the firmware revision it\n\
carries inside itself (${FIRMCAST_FIRMWARE_REVISION}), over the router's TELNET\n\
console and TFTP.\n\
\n\
Product name:     ${FIRMCAST_PRODUCT_NAME}\n\
Internal name:    ${FIRMCAST_INTERNAL_NAME}\n\
File version:     ${FIRMCAST_FILE_VERSION}\n\
Product version:  ${FIRMCAST_PRODUCT_VERSION}")
set(CPACK_DEBIAN_GUI_PACKAGE_NAME "zb-firmcast")
set(CPACK_DEBIAN_GUI_DESCRIPTION "${FIRMCAST_GUI_SUMMARY}\n${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_DEBIAN_CLI_PACKAGE_NAME "zb-firmcast-cli")
set(CPACK_DEBIAN_CLI_DESCRIPTION
    "command-line firmware upgrade for QUARNE ZBN30e routers\n\
zb-firmcast-cli upgrades QUARNE ZBN30e routers to the firmware revision it\n\
carries inside itself (${FIRMCAST_FIRMWARE_REVISION}) from a terminal, a script\n\
or over SSH: one router, or a list of routers several at once, with a\n\
JSON Lines report. It needs no display and no Qt.\n\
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
# The command line program's package depends on what shlibdeps finds alone.
set(CPACK_DEBIAN_GUI_PACKAGE_DEPENDS "fonts-ipafont-gothic, qt6-qpa-plugins")
# Installed binaries are stripped (build the package from a Release build).
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${FIRMCAST_HOMEPAGE}")
include(CPack)
