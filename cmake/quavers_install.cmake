# What `cmake --install` lays out, and the Debian package CPack makes of it:
#   bin/quavers, bin/quavers-render
#   share/man/man6/quavers.6, share/man/man1/quavers-render.1
#   share/applications/net.quentobrix.quavers.desktop
#   share/metainfo/net.quentobrix.quavers.metainfo.xml
#   share/icons/hicolor/SIZExSIZE/apps/quavers.png (drawn by the engine)
#   share/pixmaps/quavers.png (the note in the show's 256 colours)
#   share/doc/quavers/README.md, LICENSE
include(GNUInstallDirs)

# The programs say which version they are.
target_compile_definitions(quavers PRIVATE QUAVERS_VERSION="${PROJECT_VERSION}")

install(TARGETS quavers quavers-render RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${QUAVERS_ROOT}/man/quavers.6 DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES ${QUAVERS_ROOT}/man/quavers-render.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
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
install(FILES ${QUAVERS_ROOT}/README.md ${QUAVERS_ROOT}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})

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
set(CPACK_PACKAGE_CONTACT "The quavers developers <quavers@localhost>")
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
