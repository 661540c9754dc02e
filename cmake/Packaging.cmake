# SPDX-License-Identifier: GPL-3.0-or-later
# The install layout and the Debian package.
#
#   cmake --install <build> --prefix <dir>   the layout below under <dir>
#   cpack --config <build>/CPackConfig.cmake velmora_<version>_<arch>.deb, installed under /usr

# Installing and packaging take the tree as built and never build it themselves, so that the
# package check in the test suite does not rebuild the tree while other tests run.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

set(VELMORA_LINUX_DIR "${PROJECT_SOURCE_DIR}/resources/linux")
set(VELMORA_PACKAGING_DIR "${CMAKE_BINARY_DIR}/packaging")
set(VELMORA_APPSTREAM_ID "org.velmora.velmora")

# The release, as the changelog's first entry names it: its version must be the project's, and
# the AppStream data takes its version and date, the manual page its date.
set(VELMORA_CHANGELOG "${VELMORA_LINUX_DIR}/changelog")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${VELMORA_CHANGELOG}")
file(STRINGS "${VELMORA_CHANGELOG}" velmora_changelog_head LIMIT_COUNT 1)
file(STRINGS "${VELMORA_CHANGELOG}" velmora_changelog_trailer REGEX "^ -- " LIMIT_COUNT 1)
if(NOT velmora_changelog_head MATCHES "^velmora \\(([^)]+)\\) ")
  message(FATAL_ERROR "${VELMORA_CHANGELOG}: the first line is not a Debian changelog entry")
endif()
set(VELMORA_RELEASE_VERSION "${CMAKE_MATCH_1}")
if(NOT VELMORA_RELEASE_VERSION STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "${VELMORA_CHANGELOG}: the first entry is ${VELMORA_RELEASE_VERSION}, the project is "
                      "${PROJECT_VERSION}; add an entry for this release")
endif()
if(NOT velmora_changelog_trailer MATCHES "  [A-Z][a-z][a-z], ([0-9]?[0-9]) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ")
  message(FATAL_ERROR "${VELMORA_CHANGELOG}: the first entry's trailer line has no date")
endif()
set(velmora_day "${CMAKE_MATCH_1}")
set(velmora_year "${CMAKE_MATCH_3}")
set(velmora_months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
list(FIND velmora_months "${CMAKE_MATCH_2}" velmora_month)
math(EXPR velmora_month "${velmora_month} + 1")
if(velmora_month EQUAL 0)
  message(FATAL_ERROR "${VELMORA_CHANGELOG}: unknown month in the first entry's date")
endif()
string(REGEX REPLACE "^([0-9])$" "0\\1" velmora_month "${velmora_month}")
string(REGEX REPLACE "^([0-9])$" "0\\1" velmora_day "${velmora_day}")
set(VELMORA_RELEASE_DATE "${velmora_year}-${velmora_month}-${velmora_day}")

# Files that carry the version or the web address are made from templates.
string(REPLACE "&" "&amp;" VELMORA_WEB_ADDRESS_XML "${VELMORA_WEB_ADDRESS}")
string(REPLACE "<" "&lt;" VELMORA_WEB_ADDRESS_XML "${VELMORA_WEB_ADDRESS_XML}")
configure_file("${VELMORA_LINUX_DIR}/velmora.1.in" "${VELMORA_PACKAGING_DIR}/velmora.1" @ONLY)
configure_file("${VELMORA_LINUX_DIR}/${VELMORA_APPSTREAM_ID}.metainfo.xml.in"
               "${VELMORA_PACKAGING_DIR}/${VELMORA_APPSTREAM_ID}.metainfo.xml" @ONLY)

# Debian installs manual pages compressed, without a time stamp so that builds repeat exactly.
find_program(VELMORA_GZIP gzip REQUIRED)
add_custom_command(
  OUTPUT "${VELMORA_PACKAGING_DIR}/velmora.1.gz"
  COMMAND sh -c "'${VELMORA_GZIP}' -9 -n -c '${VELMORA_PACKAGING_DIR}/velmora.1' > '${VELMORA_PACKAGING_DIR}/velmora.1.gz'"
  DEPENDS "${VELMORA_PACKAGING_DIR}/velmora.1"
  COMMENT "Compressing the manual page"
  VERBATIM)
add_custom_target(velmora_manpage ALL DEPENDS "${VELMORA_PACKAGING_DIR}/velmora.1.gz")
# The same for the changelog, which Debian keeps as changelog.gz beside the copyright file.
add_custom_command(
  OUTPUT "${VELMORA_PACKAGING_DIR}/changelog.gz"
  COMMAND sh -c "'${VELMORA_GZIP}' -9 -n -c '${VELMORA_CHANGELOG}' > '${VELMORA_PACKAGING_DIR}/changelog.gz'"
  DEPENDS "${VELMORA_CHANGELOG}"
  COMMENT "Compressing the changelog"
  VERBATIM)
add_custom_target(velmora_changelog ALL DEPENDS "${VELMORA_PACKAGING_DIR}/changelog.gz")
# The README, which the status line points at for the udev rules, as Debian keeps a document
# of its size: compressed, beside the changelog.
add_custom_command(
  OUTPUT "${VELMORA_PACKAGING_DIR}/README.md.gz"
  COMMAND sh -c "'${VELMORA_GZIP}' -9 -n -c '${PROJECT_SOURCE_DIR}/README.md' > '${VELMORA_PACKAGING_DIR}/README.md.gz'"
  DEPENDS "${PROJECT_SOURCE_DIR}/README.md"
  COMMENT "Compressing the README"
  VERBATIM)
add_custom_target(velmora_readme ALL DEPENDS "${VELMORA_PACKAGING_DIR}/README.md.gz")

# --- Install layout -----------------------------------------------------------------------------
install(TARGETS velmora RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
# A stripped install also drops the compilers' version notes, as Debian's own packages do.
if(CMAKE_OBJCOPY)
  install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
      execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
                              \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/velmora\"
                      COMMAND_ERROR_IS_FATAL ANY)
    endif()")
endif()
install(FILES "${VELMORA_LINUX_DIR}/velmora.desktop"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
install(FILES "${VELMORA_PACKAGING_DIR}/${VELMORA_APPSTREAM_ID}.metainfo.xml"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo")
install(FILES "${VELMORA_PACKAGING_DIR}/velmora.1.gz" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
install(FILES "${VELMORA_LINUX_DIR}/copyright" "${VELMORA_PACKAGING_DIR}/changelog.gz"
              "${VELMORA_PACKAGING_DIR}/README.md.gz"
        DESTINATION "${CMAKE_INSTALL_DOCDIR}")
# udev reads rules from lib/udev/rules.d under the prefix, never from a multiarch libdir.
install(FILES "${VELMORA_LINUX_DIR}/70-velmora.rules" DESTINATION "lib/udev/rules.d")

# The icon: the drawing itself, and the small sizes rendered from it during the build.
set(VELMORA_ICON_SVG "${PROJECT_SOURCE_DIR}/resources/icons/velmora.svg")
if(EXISTS "${VELMORA_ICON_SVG}")
  install(FILES "${VELMORA_ICON_SVG}"
          DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps")
  foreach(size 16 32 48)
    install(FILES "${CMAKE_BINARY_DIR}/resources/icons/velmora-${size}.png"
            DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps"
            RENAME velmora.png)
  endforeach()
else()
  message(STATUS "No icon drawing at ${VELMORA_ICON_SVG} yet: the icon is not installed")
endif()

# --- Debian package -----------------------------------------------------------------------------
set(VELMORA_PACKAGE_MAINTAINER "The Velmora developers <velmora@example.org>" CACHE STRING
    "Maintainer named in the Debian package")

set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "velmora")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_CONTACT "${VELMORA_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME "DEB-DEFAULT")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${VELMORA_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION "hamradio")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${VELMORA_WEB_ADDRESS}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The summary line comes from CPACK_PACKAGE_DESCRIPTION_SUMMARY; this is the text below it.
string(CONCAT CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Velmora steps a USB receiver dongle (04d8:fb56) through a frequency range,\n"
    "one step per quiet 100 ms of the receiver's audio, and holds wherever the\n"
    "audio gets loud. It includes udev rules that give the user at the seat and\n"
    "the members of the plugdev group access to the receiver without root.")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA "${VELMORA_LINUX_DIR}/postinst")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
