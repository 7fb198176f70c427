# `cpack -G DEB` in the build folder: kelvarro (the game) and kelvarro-scores (the service), their
# dependencies read from the libraries the binaries link (dpkg-shlibdeps, from dpkg-dev).
set(CPACK_PACKAGE_NAME kelvarro)
set(CPACK_PACKAGE_VENDOR "the Kelvarro developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${KELVARRO_PACKAGE_CONTACT}")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
set(CPACK_COMPONENTS_ALL game)
if(TARGET kelvarro-scores)
  list(APPEND CPACK_COMPONENTS_ALL service)
endif()

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${KELVARRO_HOMEPAGE}")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(CPACK_DEBIAN_GAME_PACKAGE_NAME kelvarro)
set(CPACK_DEBIAN_GAME_PACKAGE_SECTION games)
set(CPACK_DEBIAN_GAME_DESCRIPTION "arcade soccer game
A square-headed striker at the left edge of a small pitch kicks balls that
are laid on a pin, dropped, thrown in and hurled at him, past a goalie, into
the goal on the right. Hold the mouse button, a finger or Space to sweep the
power bar; let go to swing the leg. Every picture and sound is drawn or
synthesised from code at build time.")

set(CPACK_DEBIAN_SERVICE_PACKAGE_NAME kelvarro-scores)
set(CPACK_DEBIAN_SERVICE_PACKAGE_SECTION net)
set(CPACK_DEBIAN_SERVICE_DESCRIPTION "score service for the Kelvarro game
The world ranking behind the game: HTTP GET on six paths, players kept in
SQLite, or in PostgreSQL for several processes, ranks from an index in
memory. The package's systemd unit runs it sandboxed on loopback.")

include(CPack)
