# The Debian package: cpack -G DEB in the build folder writes borvane_<version>_<arch>.deb.
# Its Depends come from the libraries the installed programs link (dpkg-shlibdeps), and Qt's
# translations.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME borvane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "find the holes of DXF drawings and write NC drilling programs")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "find the holes of DXF drawings and write NC drilling programs
Drop a DXF drawing on the window and press one button: Borvane finds every
circle in the drawing and writes, beside it, a numbered text report of hole
positions and diameters, an Excel workbook filled from a template, and NC
drilling programs (one sub program per hole diameter and a main program
assembled from the shop's own templates). borvane-batch does the same from
the command line.")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Borvane Project")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt's own Japanese texts (file dialogs, context menus, standard buttons) are not a library the
# programs link, so dpkg-shlibdeps cannot find them: named here, added to what it finds.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-translations-l10n")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
include(CPack)
