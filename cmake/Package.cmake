# SPDX-License-Identifier: GPL-3.0-or-later
# `cpack -G DEB` (or the `package` target) in the build folder gives lumivia_<version>_<arch>.deb.
# dpkg-shlibdeps computes the libraries' packages; the plugins that the linker never sees are
# added by name.
set(LUMIVIA_MAINTAINER "Brelnor <lumivia@brelnor.com>")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME lumivia)
set(CPACK_PACKAGE_VENDOR Brelnor)
set(CPACK_PACKAGE_CONTACT "${LUMIVIA_MAINTAINER}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "preview and adjust USB cameras")
set(CPACK_PACKAGE_DESCRIPTION
    "Lumivia shows the live picture of a USB camera, mirrored, flipped or turned
as you like, also full screen. It edits the camera's hardware controls with
their automatic modes and keeps them as a preset per camera, takes PNG
snapshots, records MP4 video and writes a diagnostics report. It follows
cameras as they are plugged in and out. The interface is Simplified Chinese
or English.")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://www.brelnor.com/lumivia/")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The Qt multimedia backend, the xcb and Wayland platforms, the SVG image plugin (its own
# package from Debian 13 on), Qt's own translations (file dialog, standard buttons) and the
# GStreamer elements for cameras, H.264 and MP4.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "qt6-qpa-plugins, qt6-svg-plugins | libqt6svg6, qt6-translations-l10n, gstreamer1.0-plugins-base, gstreamer1.0-plugins-good, gstreamer1.0-plugins-bad, gstreamer1.0-plugins-ugly, gstreamer1.0-libav")
# xdg-utils opens the output folders in the file manager.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-user-dirs, xdg-utils")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/PackageTools.cmake)

include(CPack)
