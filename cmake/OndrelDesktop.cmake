# What makes Ondrel a program of the desktop: the icon, the manual pages, the
# manual with its screenshots, the install rules to the standard places, and
# the Debian package built from them (cpack, or `scripts/ondrel.sh package`).
include(GNUInstallDirs)

set(ONDREL_TOOLS_DIR ${CMAKE_BINARY_DIR}/tools)

function(ondrel_build_tool name source)
  add_executable(${name} ${source})
  target_link_libraries(${name} PRIVATE Qt6::Gui)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${ONDREL_TOOLS_DIR})
endfunction()

# --- The icon: SVG and PNG sizes from one drawing, built into the program too.
ondrel_build_tool(ondrel-icons tools/icon/main.cpp)
set(ONDREL_ICON_DIR ${CMAKE_BINARY_DIR}/icons)
set(ONDREL_ICON_SIZES 16 22 24 32 48 64 128 256)
set(ONDREL_ICON_PNGS)
foreach(size IN LISTS ONDREL_ICON_SIZES)
  list(APPEND ONDREL_ICON_PNGS ${ONDREL_ICON_DIR}/hicolor/${size}x${size}/apps/ondrel.png)
endforeach()
add_custom_command(
  OUTPUT ${ONDREL_ICON_DIR}/ondrel.svg ${ONDREL_ICON_PNGS}
  COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen $<TARGET_FILE:ondrel-icons> ${ONDREL_ICON_DIR}
  DEPENDS ondrel-icons
  COMMENT "Drawing the application icon"
  VERBATIM)
qt_add_resources(ondrel ondrel_icons PREFIX /icons BASE ${ONDREL_ICON_DIR} FILES ${ONDREL_ICON_PNGS})

# --- Manual pages: ondrel-cli(1) from the program's own command table.
set(ONDREL_MAN_DIR ${CMAKE_BINARY_DIR}/man)
configure_file(packaging/man/ondrel.1 ${ONDREL_MAN_DIR}/ondrel.1 @ONLY)
add_custom_command(
  OUTPUT ${ONDREL_MAN_DIR}/ondrel-cli.1.gz ${ONDREL_MAN_DIR}/ondrel.1.gz
  COMMAND sh -c "\"$1\" --man > ondrel-cli.1 && gzip -9nf ondrel-cli.1 && gzip -9nc ondrel.1 > ondrel.1.gz"
          sh $<TARGET_FILE:ondrel-cli>
  DEPENDS ondrel-cli ${ONDREL_MAN_DIR}/ondrel.1
  WORKING_DIRECTORY ${ONDREL_MAN_DIR}
  COMMENT "Writing the manual pages"
  VERBATIM)

# --- The manual: screenshots the program takes of itself under a virtual X
# server, a sample measurement file, and the PDF rendered with Qt.
ondrel_build_tool(ondrel-manual tools/manual/main.cpp)
set(ONDREL_DOC_DIR ${CMAKE_BINARY_DIR}/doc)
set(ONDREL_MANUAL_SOURCE ${CMAKE_SOURCE_DIR}/doc/manual/Ondrel.md)
# Under AddressSanitizer the X keyboard library's strndup reads past its own
# buffer when the program connects to the X server (not our code), and Qt's
# process-lifetime allocations read as leaks: for the screenshots of a
# sanitizer build that interceptor and the leak check are off.
set(ONDREL_SHOTS_ENV)
if(ONDREL_SANITIZE MATCHES "address")
  set(ONDREL_SHOTS_ENV ${CMAKE_COMMAND} -E env "ASAN_OPTIONS=intercept_strndup=0:detect_leaks=0")
endif()
add_custom_command(
  OUTPUT ${ONDREL_DOC_DIR}/shots/main.png ${ONDREL_DOC_DIR}/sample.thm
  COMMAND ${ONDREL_SHOTS_ENV} sh ${CMAKE_SOURCE_DIR}/doc/manual/screenshots.sh $<TARGET_FILE:ondrel> $<TARGET_FILE:ondrel-cli>
          ${ONDREL_DOC_DIR}
  DEPENDS ondrel ondrel-cli ${CMAKE_SOURCE_DIR}/doc/manual/screenshots.sh
  COMMENT "Taking the manual's screenshots"
  VERBATIM)
add_custom_command(
  OUTPUT ${ONDREL_DOC_DIR}/Ondrel.pdf ${CMAKE_BINARY_DIR}/bin/Ondrel.pdf
  COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen
          $<TARGET_FILE:ondrel-manual> ${ONDREL_MANUAL_SOURCE} ${ONDREL_DOC_DIR}/shots ${ONDREL_DOC_DIR}/Ondrel.pdf
          ${PROJECT_VERSION}
  # The program looks for its manual beside itself first: the build's
  # program finds it there too.
  COMMAND ${CMAKE_COMMAND} -E copy ${ONDREL_DOC_DIR}/Ondrel.pdf ${CMAKE_BINARY_DIR}/bin/Ondrel.pdf
  DEPENDS ondrel-manual ${ONDREL_MANUAL_SOURCE} ${ONDREL_DOC_DIR}/shots/main.png
  COMMENT "Rendering the manual"
  VERBATIM)

add_custom_target(ondrel_desktop_files ALL
  DEPENDS ${ONDREL_ICON_DIR}/ondrel.svg ${ONDREL_MAN_DIR}/ondrel-cli.1.gz ${ONDREL_DOC_DIR}/Ondrel.pdf)

# --- Install rules (the package installs below /usr).
install(TARGETS ondrel ondrel-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES packaging/desktop/ondrel.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES packaging/mime/ondrel.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages)
install(FILES ${ONDREL_ICON_DIR}/ondrel.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(DIRECTORY ${ONDREL_ICON_DIR}/hicolor/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
install(FILES ${ONDREL_MAN_DIR}/ondrel.1.gz ${ONDREL_MAN_DIR}/ondrel-cli.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${ONDREL_DOC_DIR}/Ondrel.pdf packaging/debian/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/ondrel)
install(FILES ${ONDREL_DOC_DIR}/sample.thm DESTINATION ${CMAKE_INSTALL_DATADIR}/ondrel/examples)
# udev reads /usr/lib/udev/rules.d whatever the install prefix.
install(FILES packaging/udev/60-ondrel-ds2490.rules DESTINATION lib/udev/rules.d)

# --- The Debian package.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ondrel)
set(CPACK_PACKAGE_VENDOR "Ondrel")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Ondrel developers <ondrel@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "DS1921 temperature logger set-up and read-out")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "Ondrel programs and reads out DS1921 temperature-logger buttons through a 1-Wire adapter (USB or serial): "
  "mission set-up, download into data windows with graph, summary and detail table, measurement files (.thm), "
  "CSV and Excel export, printing and histories. ondrel-cli does the same work without a screen.")
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR})
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Found at run time, not through the linker: the Japanese fonts the windows
# and prints are drawn with, and Qt's platform plugins.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-ipafont-gothic, fonts-ipafont-mincho, qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n, xdg-utils")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${CMAKE_SOURCE_DIR}/packaging/debian/postinst ${CMAKE_SOURCE_DIR}/packaging/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
include(CPack)

if(ONDREL_BUILD_TESTS)
  # The package is built once and then looked at from outside, as dpkg sees it.
  add_test(NAME package_build
           COMMAND ${CMAKE_CPACK_COMMAND} -G DEB --config ${CMAKE_BINARY_DIR}/CPackConfig.cmake
           WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
  set_tests_properties(package_build PROPERTIES FIXTURES_SETUP ondrel_deb RESOURCE_LOCK ondrel_deb_file)
  set(deb ${CMAKE_BINARY_DIR}/ondrel_${PROJECT_VERSION}_amd64.deb)
  add_test(NAME package_contents
           COMMAND sh ${CMAKE_SOURCE_DIR}/packaging/tests/check-contents.sh ${deb}
                   ${CMAKE_SOURCE_DIR}/packaging/tests/expected-files.txt)
  # Installs with apt-get and removes again: only on CI, which runs as root
  # on a machine of its own. Elsewhere it reports itself skipped.
  add_test(NAME package_install
           COMMAND sh ${CMAKE_SOURCE_DIR}/packaging/tests/install-remove.sh ${deb})
  set_tests_properties(package_contents package_install PROPERTIES
                       FIXTURES_REQUIRED ondrel_deb RESOURCE_LOCK ondrel_deb_file SKIP_RETURN_CODE 77)
endif()
