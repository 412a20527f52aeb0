# `cpack -G DEB` in the build folder: a Debian package of the install rules, for /usr.
set(CPACK_PACKAGE_NAME ${ZEFU_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${ZEFU_VERSION})
set(CPACK_PACKAGE_VENDOR "${ZEFU_PRODUCT_NAME} project")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY ${ZEFU_DESCRIPTION})
set(CPACK_PACKAGE_DESCRIPTION "A tray screenshot utility for X11 desktops: a hot key, the tray \
menu or its window captures the first screen into a numbered PNG file, and a notification \
confirms it.")
set(CPACK_PACKAGE_INSTALL_DIRECTORY ${ZEFU_PACKAGE_NAME})
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The project has no mail address to give; the field names the project.
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${ZEFU_PRODUCT_NAME} project")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
# The libraries' packages, from what the program links (dpkg-shlibdeps).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The architecture is the build machine's (dpkg --print-architecture), CPack's default.

include(CPack)
