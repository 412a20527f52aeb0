# Who the application is: its name, version, identifier and icon, defined once. The compiled-in
# configuration (app_identity.h.in), the project's version and the installed files (their names,
# the desktop entry, the AppStream data, the Debian package) are all made from these values.
set(ZEFU_PRODUCT_NAME "ZEFU截图")
set(ZEFU_VERSION "0.1.0")
# The day that version was made (the AppStream release entry needs one); moves with the version.
set(ZEFU_RELEASE_DATE "2026-12-21")
set(ZEFU_IDENTIFIER "com.zefu.screenshot")
set(ZEFU_PACKAGE_NAME "zefu-screenshot")
set(ZEFU_SUMMARY "一个现代化的截图工具")
set(ZEFU_DESCRIPTION "${ZEFU_PRODUCT_NAME} - ${ZEFU_SUMMARY}")
# Relative to the source folder.
set(ZEFU_BUNDLE_ICON "icons/icon.ico")
