# The Debian package `kestra`, made by CPack from the install rules: cpack -G DEB in a build
# tree (scripts/package makes one of its own).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kestra)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Kestra developers")
set(CPACK_PACKAGE_CONTACT "The Kestra developers <kestra@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "small 3D vertical shooting game")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Your ship sits at the bottom of the playfield: the mouse steers it and the
left button fires. Enemies of ten types come in waves from the top, faster
and denser level by level. Three lives, sixty levels.

The package holds the game (kestra), its start window (kestra-launcher),
the game's data and a desktop entry.")
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)

# The libraries the programs link come from dpkg-shlibdeps; what they load at run time or find
# through fontconfig is named here: the GL driver (SDL and libepoxy load libGL, Mesa's drivers
# include the software one), the faces of the HUD and the start window, the CJK face of the
# Chinese messages, and xdg-open for the launcher's link.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "libgl1, libgl1-mesa-dri, fonts-wine, fonts-dejavu-core, fonts-wqy-microhei, xdg-utils")

# One package of the data and the programs in /usr/games.
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_COMPONENTS_ALL games data)

# Stripped programs; no debug package.
set(CPACK_STRIP_FILES ON)
# Installed under /usr: CPack installs with CMAKE_INSTALL_PREFIX /usr and its staging folder as
# DESTDIR, so the desktop entry names /usr.
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# The control files with the permissions Debian's policy gives them.
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
