# What `cmake --install` puts where (GNUInstallDirs), and the Debian package
# that scripts/package.sh makes of it with CPack.
set(packaging_src "${PROJECT_SOURCE_DIR}/packaging")
set(packaging_out "${PROJECT_BINARY_DIR}/packaging")

install(TARGETS earsight RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES
  "${PROJECT_SOURCE_DIR}/assets/Tramvai.mp3"
  "${PROJECT_SOURCE_DIR}/assets/08.05.2007 - 17.33.19.bmp"
  "${PROJECT_SOURCE_DIR}/assets/demo-tram.avi"
  DESTINATION ${EARSIGHT_INSTALL_DATADIR})
install(FILES "${packaging_src}/${EARSIGHT_APP_ID}.desktop" DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
configure_file("${packaging_src}/${EARSIGHT_APP_ID}.metainfo.xml.in" "${packaging_out}/${EARSIGHT_APP_ID}.metainfo.xml" @ONLY)
install(FILES "${packaging_out}/${EARSIGHT_APP_ID}.metainfo.xml" DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES "${packaging_src}/${EARSIGHT_APP_ID}.svg" DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
# A user unit (systemctl --user) for screen-off use; the path is systemd's,
# not the library folder's (lib/x86_64-linux-gnu on Debian).
install(FILES "${packaging_src}/earsight.service" DESTINATION lib/systemd/user)

# The manual page is the program's own --help texts (read from the built
# program) and the sections they lack; it is compressed, as Debian ships pages.
# The sanitizer builds run the program too: their leak report would fail it.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
configure_file("${packaging_src}/changelog.in" "${packaging_out}/changelog" @ONLY)
add_custom_command(
  OUTPUT "${packaging_out}/earsight.1" "${packaging_out}/earsight.1.gz"
  COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0
          ${Python3_EXECUTABLE} "${packaging_src}/make-manpage.py" $<TARGET_FILE:earsight>
          "${packaging_src}/earsight.1.extra" "${packaging_out}/earsight.1"
  COMMAND gzip -9nkf "${packaging_out}/earsight.1"
  DEPENDS earsight "${packaging_src}/make-manpage.py" "${packaging_src}/earsight.1.extra"
  COMMENT "Writing the manual page from earsight --help"
  VERBATIM)
add_custom_command(
  OUTPUT "${packaging_out}/changelog.gz"
  COMMAND gzip -9nkf "${packaging_out}/changelog"
  DEPENDS "${packaging_out}/changelog"
  VERBATIM)
add_custom_target(earsight_install_files ALL
  DEPENDS "${packaging_out}/earsight.1" "${packaging_out}/earsight.1.gz" "${packaging_out}/changelog.gz")
install(FILES "${packaging_out}/earsight.1.gz" DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES "${packaging_src}/copyright" "${packaging_out}/changelog.gz" DESTINATION ${CMAKE_INSTALL_DOCDIR})

# Installing builds only what it installs (scripts/package.sh builds those
# targets), not the tests and benchmarks of the tree it packages.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME earsight)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_CONTACT "earsight developers <dev@earsight.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "hear live camera images as stereo sound cues")
set(CPACK_PACKAGE_DESCRIPTION
  "earsight turns live camera images into stereo sound cues for blind and
partially sighted people: where a tram is, as the stereo balance of a tram
sound, and where the strongest edges are in seven bands of the picture, as
two-tone bird pulses. It is used by keyboard and screen reader, speaks its
state with an offline voice, and its commands run without a window.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The linked libraries' packages come from dpkg-shlibdeps (Qt's AT-SPI bridge
# and its xcb platform plug-in are in libqt6gui6, the offline voice in
# libflite1); GStreamer's plug-ins are loaded at run time.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "gstreamer1.0-plugins-base, gstreamer1.0-plugins-good, gstreamer1.0-libav")
# The desktop's parts: the accessibility bus a screen reader listens on, a
# sound server, the platform plug-in of a Wayland session.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "at-spi2-core, pulseaudio | pipewire-pulse, qt6-wayland")
include(CPack)
