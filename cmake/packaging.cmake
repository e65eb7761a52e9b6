# Installed files beyond the executable, and the Debian package made from the install rules
# (`make package` -> build/keyvane_<version>_amd64.deb).

set(KEYVANE_RELEASE_DATE "2026-12-16" CACHE STRING "Date of this release (YYYY-MM-DD), for AppStream and the man page")
set(KEYVANE_PACKAGE_MAINTAINER "The Keyvane developers <packages@keyvane.app>" CACHE STRING
    "Maintainer field of the Debian package")

set(PACKAGING_DIR ${CMAKE_BINARY_DIR}/packaging)
configure_file(host/resources/app.keyvane.desktop.metainfo.xml.in
               ${PACKAGING_DIR}/${KEYVANE_APPLICATION_ID}.metainfo.xml @ONLY)
configure_file(host/resources/keyvane.1.in ${PACKAGING_DIR}/keyvane.1 @ONLY)

# Debian installs manual pages compressed, without a time stamp in the gzip header.
find_program(GZIP_EXECUTABLE gzip REQUIRED)
add_custom_command(
  OUTPUT ${PACKAGING_DIR}/keyvane.1.gz
  COMMAND ${GZIP_EXECUTABLE} -9 -n -c ${PACKAGING_DIR}/keyvane.1 > ${PACKAGING_DIR}/keyvane.1.gz
  DEPENDS ${PACKAGING_DIR}/keyvane.1
  COMMENT "Compressing the manual page")
add_custom_target(keyvane_man_page ALL DEPENDS ${PACKAGING_DIR}/keyvane.1.gz)

install(FILES ${PACKAGING_DIR}/${KEYVANE_APPLICATION_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${PACKAGING_DIR}/keyvane.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME keyvane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${KEYVANE_PACKAGE_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_OUTPUT_FILE_PREFIX ${CMAKE_BINARY_DIR})
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/cpack)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE amd64)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${KEYVANE_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION education)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://keyvane.app/")
# The summary is the package's synopsis line, the description its extended text.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "practise jazz piano chords")
set(CPACK_PACKAGE_DESCRIPTION "Keyvane shows one chord at a time: its name, its inversion and its notes on a
grand staff. The next chord comes at random from the keys, chord qualities and
inversions switched on, or step by step through a chord progression in a fixed
or random key. A metronome can move on every 1, 2, 4 or 8 bars; a MIDI keyboard
is drawn live on a second staff and can be quizzed on the chord shown.")
# The shared libraries the executable links (GTK, WebKitGTK, ...) are found by dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# xdg-open opens links; the fonts draw the music signs, emoji and Korean, Japanese and Chinese
# texts that the built-in fonts lack.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "xdg-utils, fonts-dejavu-core, fonts-noto-color-emoji, fonts-noto-cjk, fonts-symbola")
include(CPack)
