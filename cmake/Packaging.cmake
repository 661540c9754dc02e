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
set(VELMORA_APPSTREAM_ID "org.velmora.Velmora")

# Files that carry the version are made from templates.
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

# --- Install layout -----------------------------------------------------------------------------
install(TARGETS velmora RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
install(FILES "${VELMORA_LINUX_DIR}/velmora.desktop"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
install(FILES "${VELMORA_PACKAGING_DIR}/${VELMORA_APPSTREAM_ID}.metainfo.xml"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo")
install(FILES "${VELMORA_PACKAGING_DIR}/velmora.1.gz" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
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
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The summary line comes from CPACK_PACKAGE_DESCRIPTION_SUMMARY; this is the text below it.
string(CONCAT CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Velmora steps a USB receiver dongle (04d8:fb56) through a frequency range,\n"
    "one step per quiet 100 ms of the receiver's audio, and holds wherever the\n"
    "audio gets loud. It includes a udev rule that gives the user at the seat\n"
    "access to the receiver without root.")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA "${VELMORA_LINUX_DIR}/postinst")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
