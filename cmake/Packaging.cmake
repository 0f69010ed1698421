# Installation (cmake --install), which the Debian packages in debian/ are
# made from (dh_auto_install, then debian/*.install share the files out).
# The version facts (FIRMCAST_*_VERSION, _NAME) come from
# cmake/VersionFacts.cmake, read before the programs.

# The project's web address (a reserved .invalid name until the project has
# a site of its own), and what follows from it: the AppStream id is the
# address's name reversed, and the screenshots the AppStream data names are
# the ones the build renders, published under screenshots/ there.
set(FIRMCAST_HOMEPAGE "https://zb-firmcast.invalid/")
set(FIRMCAST_APPSTREAM_ID "invalid.zb_firmcast.zb_firmcast")
set(FIRMCAST_SCREENSHOT_URL "${FIRMCAST_HOMEPAGE}screenshots/")

# The release is the newest entry of debian/changelog: its version must be
# the product version, and the source package's Homepage this address.
include(${PROJECT_SOURCE_DIR}/cmake/ReleaseFacts.cmake)
firmcast_read_release(${PROJECT_SOURCE_DIR}/debian FIRMCAST_RELEASE)
if(NOT FIRMCAST_RELEASE_VERSION STREQUAL FIRMCAST_PRODUCT_VERSION)
  message(FATAL_ERROR "debian/changelog's newest entry is version ${FIRMCAST_RELEASE_VERSION}, "
                      "the product version (cmake/VersionFacts.cmake) is ${FIRMCAST_PRODUCT_VERSION}")
endif()
if(NOT FIRMCAST_RELEASE_HOMEPAGE STREQUAL FIRMCAST_HOMEPAGE)
  message(FATAL_ERROR "debian/control's Homepage is ${FIRMCAST_RELEASE_HOMEPAGE}, "
                      "the project's address (FIRMCAST_HOMEPAGE) is ${FIRMCAST_HOMEPAGE}")
endif()
# Every date the build writes (the manual pages', the AppStream release's) is
# the day of SOURCE_DATE_EPOCH when the build is given one (dpkg-buildpackage
# sets it from debian/changelog), else that of the changelog's newest entry:
# never the day of the build.
firmcast_release_day(FIRMCAST_RELEASE_DATE)

# An install() without COMPONENT belongs to the window program ("gui"); the
# command line program's files are in the component "cli", so that
# `cmake --install <build> --component cli` installs it alone.
set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME gui)
include(GNUInstallDirs)
set(FIRMCAST_PACKAGING_OUT ${PROJECT_BINARY_DIR}/packaging)

# firmcast_manual_page(<program> <component>): the program's manual page
# (packaging/man/<program>.1) and its translations
# (packaging/man/<language>/<program>.1), dated FIRMCAST_RELEASE_DATE, in
# share/man/man1 and share/man/<language>/man1, where man(1) finds them for
# that locale. Left uncompressed: the package build compresses them.
function(firmcast_manual_page program component)
  set(man ${PROJECT_SOURCE_DIR}/packaging/man)
  file(GLOB translated RELATIVE ${man} ${man}/*/${program}.1)
  set(pages)
  foreach(page ${program}.1 ${translated})
    set(out ${FIRMCAST_PACKAGING_OUT}/man/${page})
    add_custom_command(OUTPUT ${out}
      COMMAND ${CMAKE_COMMAND} -DINPUT=${man}/${page} -DOUTPUT=${out} -DDATE=${FIRMCAST_RELEASE_DATE}
              -P ${PROJECT_SOURCE_DIR}/packaging/date_manual_page.cmake
      DEPENDS ${man}/${page} ${PROJECT_SOURCE_DIR}/packaging/date_manual_page.cmake
      VERBATIM)
    list(APPEND pages ${out})
    get_filename_component(language ${page} DIRECTORY)
    if(language)
      set(destination ${CMAKE_INSTALL_MANDIR}/${language}/man1)
    else()
      set(destination ${CMAKE_INSTALL_MANDIR}/man1)
    endif()
    install(FILES ${out} DESTINATION ${destination} COMPONENT ${component})
  endforeach()
  add_custom_target(${program}-manual ALL DEPENDS ${pages})
endfunction()

# The version record (product name, internal name, file and product version,
# program version, firmware) in share/doc/<package>/VERSION.
configure_file(${PROJECT_SOURCE_DIR}/packaging/VERSION.in ${FIRMCAST_PACKAGING_OUT}/VERSION @ONLY)

if(TARGET zb-firmcast-cli)
  install(TARGETS zb-firmcast-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT cli)
  install(FILES ${FIRMCAST_PACKAGING_OUT}/VERSION DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/zb-firmcast-cli COMPONENT cli)
  firmcast_manual_page(zb-firmcast-cli cli)
  # The shell completions, where bash-completion and zsh look for them.
  get_target_property(bash_completion zb-firmcast-cli-completions FIRMCAST_BASH_COMPLETION)
  get_target_property(zsh_completion zb-firmcast-cli-completions FIRMCAST_ZSH_COMPLETION)
  install(FILES ${bash_completion} DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions COMPONENT cli)
  install(FILES ${zsh_completion} DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions COMPONENT cli)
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
  install(FILES ${FIRMCAST_PACKAGING_OUT}/VERSION DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/zb-firmcast)
  firmcast_manual_page(zb-firmcast gui)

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
