# What `cmake --install` lays out, and the Debian package CPack makes of it
# (the Windows build, cross-built: see the WIN32 part below):
#   games/quavers (the show: a game, Debian's /usr/games), bin/quavers-render
#   libexec/quavers/quavers-window (the same show with the window and the
#     screen saver's screens: games/quavers becomes it for a run that
#     needs a display)
#   share/man/man6/quavers.6.gz, share/man/man1/quavers-render.1.gz
#   share/applications/net.quentobrix.quavers.desktop
#   share/metainfo/net.quentobrix.quavers.metainfo.xml
#   share/icons/hicolor/SIZExSIZE/apps/quavers.png (drawn by the engine)
#   share/pixmaps/quavers.png (the note in the show's 256 colours)
#   share/doc/quavers/README.md, LICENSE, copyright (Debian's machine-readable
#     form), changelog.gz, and docs/ (the pages and pictures the README links)
#   share/lintian/overrides/quavers
#   share/xscreensaver/config/quavers.xml (the screen-saver daemon's
#   settings dialog lists quavers) and libexec/xscreensaver/quavers, a
#   link to games/quavers where the daemon looks for its display programs
#   lib/systemd/system/quavers-telnet.socket, quavers-telnet@.service (the
#     show for telnet callers, not enabled), /etc/default/quavers (their
#     settings, a conffile; under the prefix unless the prefix is /usr)
#   share/doc/quavers/examples/sshd_config.quavers (the show over ssh, for
#     the sysop to copy; the sysop's page is docs/serving.md)
include(GNUInstallDirs)

# The programs say which version they are.
target_compile_definitions(quavers PRIVATE QUAVERS_VERSION="${PROJECT_VERSION}")
if(TARGET quavers-window)
  target_compile_definitions(quavers-window PRIVATE QUAVERS_VERSION="${PROJECT_VERSION}")
endif()

if(WIN32)
  # The Windows program: a ZIP and an installer (NSIS) of
  #   bin/quavers.exe (the icon, version and manifest inside it)
  #   bin/quavers.scr (the screen saver, the same show)
  #   quavers.ico, README.md, LICENSE, docs/ (the pages the README links)
  # The installer puts a Start-menu entry for bin\quavers.exe (showing
  # the program's icon) and an uninstaller, and registers both with the
  # system's list of programs. Windows lists the screen savers of its
  # system folder: the installer (which runs as administrator, 64-bit, so
  # $SYSDIR is the 64-bit System32) copies quavers.scr there, and the
  # uninstaller removes it.
  install(TARGETS quavers quavers-scr RUNTIME DESTINATION bin)
  set(CPACK_NSIS_EXTRA_INSTALL_COMMANDS "CopyFiles /SILENT '$INSTDIR\\\\bin\\\\quavers.scr' '$SYSDIR\\\\quavers.scr'")
  set(CPACK_NSIS_EXTRA_UNINSTALL_COMMANDS "Delete '$SYSDIR\\\\quavers.scr'")
  install(FILES ${QUAVERS_ICO} ${QUAVERS_ROOT}/README.md ${QUAVERS_ROOT}/LICENSE DESTINATION .)
  install(DIRECTORY ${QUAVERS_ROOT}/docs DESTINATION .)
else()
  install(TARGETS quavers RUNTIME DESTINATION games)
  install(TARGETS quavers-window RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/quavers)
  install(TARGETS quavers-render RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  # The manual pages and the changelog compressed at build time, as Debian
  # ships them (-n: no name or time inside, the same bytes every build).
  set(QUAVERS_GZIPPED ${CMAKE_BINARY_DIR}/gzipped)
  set(gzipped)
  foreach(source man/quavers.6 man/quavers-render.1 data/changelog)
    get_filename_component(name ${source} NAME)
    add_custom_command(OUTPUT ${QUAVERS_GZIPPED}/${name}.gz
      COMMAND ${CMAKE_COMMAND} -E make_directory ${QUAVERS_GZIPPED}
      COMMAND gzip -9n -c ${QUAVERS_ROOT}/${source} > ${QUAVERS_GZIPPED}/${name}.gz.part
      COMMAND ${CMAKE_COMMAND} -E rename ${QUAVERS_GZIPPED}/${name}.gz.part ${QUAVERS_GZIPPED}/${name}.gz
      DEPENDS ${QUAVERS_ROOT}/${source} VERBATIM)
    list(APPEND gzipped ${QUAVERS_GZIPPED}/${name}.gz)
  endforeach()
  add_custom_target(quavers-gzipped ALL DEPENDS ${gzipped})
  install(FILES ${QUAVERS_GZIPPED}/quavers.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
  install(FILES ${QUAVERS_GZIPPED}/quavers-render.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${QUAVERS_ROOT}/data/net.quentobrix.quavers.desktop
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/applications)
  install(FILES ${QUAVERS_ROOT}/data/net.quentobrix.quavers.metainfo.xml
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/metainfo)
  foreach(size ${QUAVERS_ICON_SIZES})
    install(FILES ${QUAVERS_ICON_DIR}/${size}x${size}/quavers.png
            DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/${size}x${size}/apps)
  endforeach()
  install(FILES ${QUAVERS_ICON_DIR}/quavers-original.png
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/pixmaps RENAME quavers.png)
  install(FILES ${QUAVERS_ROOT}/README.md ${QUAVERS_ROOT}/LICENSE ${QUAVERS_ROOT}/data/copyright
                ${QUAVERS_GZIPPED}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
  # the pages and pictures the README links, beside it as in the source tree
  install(DIRECTORY ${QUAVERS_ROOT}/docs DESTINATION ${CMAKE_INSTALL_DOCDIR})
  install(FILES ${QUAVERS_ROOT}/data/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides
          RENAME quavers)
  install(FILES ${QUAVERS_ROOT}/data/xscreensaver/quavers.xml
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/xscreensaver/config)
  # a relative link, so that the tree works wherever it is unpacked
  set(saver_dir ${CMAKE_INSTALL_LIBEXECDIR}/xscreensaver)
  file(RELATIVE_PATH saver_link ${CMAKE_INSTALL_PREFIX}/${saver_dir} ${CMAKE_INSTALL_PREFIX}/games/quavers)
  install(CODE "
    set(dir \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${saver_dir}\")
    file(MAKE_DIRECTORY \"\${dir}\")
    file(REMOVE \"\${dir}/quavers\")
    file(CREATE_LINK ${saver_link} \"\${dir}/quavers\" SYMBOLIC)
    message(STATUS \"Installing: \${dir}/quavers -> ${saver_link}\")")
  # Serving callers: the socket and the service it starts for each caller
  # (systemd's own folder under the prefix), their settings file, and the
  # ssh snippet among the documents (the sysop's page is docs/serving.md).
  install(FILES ${QUAVERS_ROOT}/data/serving/quavers-telnet.socket ${QUAVERS_ROOT}/data/serving/quavers-telnet@.service
          DESTINATION lib/systemd/system)
  install(FILES ${QUAVERS_ROOT}/data/serving/sshd_config.quavers DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
  # The settings live in /etc when the prefix is /usr (as the package
  # installs), as GNUInstallDirs places them, and in PREFIX/etc otherwise,
  # so that an install into a folder of one's own never writes to /etc.
  install(CODE "
    if(CMAKE_INSTALL_PREFIX STREQUAL \"/usr\")
      set(etc /etc)
    else()
      set(etc \"\${CMAKE_INSTALL_PREFIX}/etc\")
    endif()
    file(INSTALL DESTINATION \"\${etc}/default\" TYPE FILE
         FILES ${QUAVERS_ROOT}/data/serving/quavers.default RENAME quavers)")
endif()

set(CPACK_PACKAGE_NAME quavers)
set(CPACK_PACKAGE_VENDOR "The quavers developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "five spinning 3-D notes that advertise a dial-up board")
set(CPACK_PACKAGE_DESCRIPTION
  "A short full-screen show from the days of DOS and VGA: five spinning,
smoothly shaded 3-D musical notes ripple in depth under a banner with a
dial-up board's name and number, 320 x 200 in 256 colours, pixel for pixel
as on the PC, in a window or a terminal. quavers-render writes the show to
pictures and videos.")
set(CPACK_RESOURCE_FILE_LICENSE ${QUAVERS_ROOT}/LICENSE)
set(CPACK_PACKAGE_CONTACT "The quavers developers <quavers@quentobrix.net>")
set(CPACK_STRIP_FILES ON)
if(WIN32)
  set(CPACK_GENERATOR ZIP NSIS)
  set(CPACK_PACKAGE_INSTALL_DIRECTORY quavers)
  set(CPACK_PACKAGE_EXECUTABLES quavers quavers)
  set(CPACK_NSIS_PACKAGE_NAME "quavers ${PROJECT_VERSION}")
  set(CPACK_NSIS_DISPLAY_NAME "quavers")
  set(CPACK_NSIS_MUI_ICON ${QUAVERS_ICO})
  set(CPACK_NSIS_MUI_UNIICON ${QUAVERS_ICO})
  set(CPACK_NSIS_INSTALLED_ICON_NAME "bin\\quavers.exe")
  set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
  set(CPACK_NSIS_MODIFY_PATH OFF)
  set(CPACK_NSIS_MANIFEST_DPI_AWARE ON)
  # A 64-bit installer for the 64-bit program: makensis makes 32-bit ones
  # unless its configuration says otherwise (a 64-bit Windows runs both,
  # wine64 alone only this one). CPack cannot pass the command through, so
  # cpack points makensis at a configuration of the build's own.
  set(QUAVERS_NSIS_CONFIG_DIR ${CMAKE_BINARY_DIR}/nsis)
  file(WRITE ${QUAVERS_NSIS_CONFIG_DIR}/nsisconf.nsh "Target amd64-unicode\n")
  configure_file(${QUAVERS_ROOT}/cmake/quavers_cpack_project.cmake.in
                 ${CMAKE_BINARY_DIR}/quavers_cpack_project.cmake @ONLY)
  set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_BINARY_DIR}/quavers_cpack_project.cmake)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION games)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # The settings file is the sysop's once installed: dpkg keeps their edits.
  set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${QUAVERS_ROOT}/data/serving/conffiles)
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
endif()
include(CPack)
