# `make package`: the game alone (the Numbrook install component, not the engine's headers and
# libraries) as a Debian package, numbrook_<version>_<arch>.deb, installing to /usr; and, in a
# build with the leaderboard server, that server with its systemd unit as a package of its own,
# numbrook-server_<version>_<arch>.deb. dpkg-shlibdeps (Debian's dpkg-dev) turns the programs'
# shared libraries into the packages' dependencies.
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
set(CPACK_COMPONENTS_GROUPING IGNORE)
set(CPACK_DEBIAN_NUMBROOK_PACKAGE_NAME numbrook)
set(CPACK_DEBIAN_NUMBROOK_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_NUMBROOK_PACKAGE_SECTION games)
# CPack puts the summary above each package's own lines.
set(CPACK_DEBIAN_NUMBROOK_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER Brackenmoth)
if(TARGET numbrook-server)
  # The unit runs it under a user of its own; `systemctl enable --now numbrook-server` starts it
  # once the daily secret is in place (see the unit).
  install(TARGETS numbrook-server RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Server)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/systemd/numbrook-server.service
          DESTINATION lib/systemd/system COMPONENT Server)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/debian/copyright-server
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/numbrook-server RENAME copyright COMPONENT Server)
  list(APPEND CPACK_COMPONENTS_ALL Server)
  set(CPACK_DEBIAN_SERVER_PACKAGE_NAME numbrook-server)
  set(CPACK_DEBIAN_SERVER_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_SERVER_PACKAGE_SECTION net)
  set(CPACK_DEBIAN_SERVER_DESCRIPTION "This package is the game's leaderboard server, numbrook-server:
anonymous players, the points board and a daily board; every run is verified by replaying its
moves with the game's own rules. JSON over HTTP, SQLite or PostgreSQL.")
endif()
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
