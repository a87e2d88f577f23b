# `make package`: the game alone (the Numbrook install component, not the engine's headers and
# libraries) as a Debian package, numbrook_<version>_<arch>.deb, installing to /usr. dpkg-shlibdeps
# (Debian's dpkg-dev) turns the program's shared libraries into the package's dependencies.
set(CPACK_GENERATOR DEB)

# Debian's policy asks every package for a machine-readable copyright file: the game's own
# licence and those of what it carries (the system's shared libraries carry theirs).
install(FILES ${PROJECT_SOURCE_DIR}/packaging/debian/copyright
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/numbrook COMPONENT Numbrook)

set(CPACK_PACKAGE_NAME numbrook)
set(CPACK_PACKAGE_VERSION ${NUMBROOK_VERSION})
set(CPACK_PACKAGE_VENDOR Brackenmoth)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Portrait number-matching puzzle game")
set(CPACK_PACKAGE_DESCRIPTION
    "Drag dominoes onto the board; numbers that differ by one light up where pieces touch, and a
piece with both numbers lit clears with every lit piece touching it.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL Numbrook)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_DEBIAN_PACKAGE_NAME numbrook)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER Brackenmoth)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
