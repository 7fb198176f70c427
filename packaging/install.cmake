# What `cmake --install` puts where: the game with its assets, desktop entry, icons, AppStream
# metadata and man page (component "game"), and the score service with its man page and systemd
# unit (component "service"). cpack.cmake makes one Debian package of each.
include(GNUInstallDirs)

set(KELVARRO_APP_ID "com.brightfen.kelvarro" CACHE STRING "Desktop and AppStream id of the game")
set(KELVARRO_HOMEPAGE "https://www.brightfen.com/kelvarro/" CACHE STRING "The game's home page")
set(KELVARRO_SCREENSHOT_URL "https://www.brightfen.com/kelvarro/screenshots/" CACHE STRING
  "Where the release publishes build/screenshots/*.png, ending in /")
set(KELVARRO_PACKAGE_CONTACT "Kelvarro developers <packages@kelvarro.invalid>" CACHE STRING
  "Maintainer of the Debian packages")
# Games go to games/ (/usr/games in the package), as Debian's do; the game finds its assets from
# there as from bin/.
set(KELVARRO_GAME_BINDIR "games" CACHE STRING "Where the game's binary goes, under the prefix")
set(KELVARRO_SYSTEMD_UNIT_DIR "lib/systemd/system" CACHE STRING
  "Where the service's unit goes, under the prefix")
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

execute_process(COMMAND date -u -R -d "${KELVARRO_RELEASE_DATE}"
  OUTPUT_VARIABLE KELVARRO_RELEASE_DATE_RFC2822 OUTPUT_STRIP_TRAILING_WHITESPACE)
string(REGEX REPLACE ".*:([0-9]+)/.*" "\\1" KELVARRO_SERVICE_PORT "${KELVARRO_SCORE_SERVICE_BASE}")

set(pkg ${CMAKE_BINARY_DIR}/packaging)
set(src ${CMAKE_SOURCE_DIR}/packaging)
configure_file(${src}/kelvarro.desktop.in ${pkg}/${KELVARRO_APP_ID}.desktop @ONLY)
configure_file(${src}/metainfo.xml.in ${pkg}/${KELVARRO_APP_ID}.metainfo.xml @ONLY)
configure_file(${src}/kelvarro.6.in ${pkg}/kelvarro.6 @ONLY)
configure_file(${src}/kelvarro-scores.1.in ${pkg}/kelvarro-scores.1 @ONLY)
foreach(deb kelvarro kelvarro-scores)
  set(KELVARRO_DEB_PACKAGE ${deb})
  configure_file(${src}/changelog.in ${pkg}/${deb}/changelog @ONLY)
endforeach()

# Man pages and changelogs go compressed, as Debian's tools expect; -n keeps them reproducible.
set(compressed)
foreach(file kelvarro.6 kelvarro-scores.1 kelvarro/changelog kelvarro-scores/changelog)
  add_custom_command(OUTPUT ${pkg}/${file}.gz
    COMMAND gzip -9nkf ${pkg}/${file}
    DEPENDS ${pkg}/${file} VERBATIM)
  list(APPEND compressed ${pkg}/${file}.gz)
endforeach()
add_custom_target(packaging_files ALL DEPENDS ${compressed})

# The store's pictures, taken by the headless driver from the same build.
if(TARGET kelvarro-sim)
  set(shots ${CMAKE_BINARY_DIR}/screenshots)
  file(MAKE_DIRECTORY ${shots})
  add_custom_command(OUTPUT ${shots}/menu.png ${shots}/kick.png
    COMMAND $<TARGET_FILE:kelvarro-sim> ${src}/screenshots.txt
    WORKING_DIRECTORY ${shots}
    DEPENDS kelvarro-sim asset_list ${src}/screenshots.txt
    COMMENT "Taking the store's screenshots" VERBATIM)
  add_custom_target(screenshots ALL DEPENDS ${shots}/menu.png ${shots}/kick.png)
endif()

# Strips what it installs: the build may carry debug information, the installed game does not.
function(kelvarro_install_program target dir component)
  install(TARGETS ${target} RUNTIME DESTINATION ${dir} COMPONENT ${component})
  install(CODE "
    set(bin \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${dir}/${target}\")
    execute_process(COMMAND ${CMAKE_STRIP} --strip-unneeded --remove-section=.comment --remove-section=.note \"\${bin}\"
      RESULT_VARIABLE stripped)
    if(NOT stripped EQUAL 0)
      message(FATAL_ERROR \"could not strip \${bin}\")
    endif()" COMPONENT ${component})
endfunction()

set(game_doc ${CMAKE_INSTALL_DATADIR}/doc/kelvarro)
kelvarro_install_program(kelvarro ${KELVARRO_GAME_BINDIR} game)
# The folder as the game will check it: a package is never made from a partial one.
install(CODE "
  set(dir \"${KELVARRO_ASSETS_DIR}\")
  if(NOT EXISTS \"\${dir}/kelvarro-assets.txt\")
    message(FATAL_ERROR \"\${dir} has no kelvarro-assets.txt: build the project first\")
  endif()
  file(STRINGS \"\${dir}/kelvarro-assets.txt\" listed)
  foreach(f \${listed})
    if(NOT EXISTS \"\${dir}/\${f}\")
      message(FATAL_ERROR \"\${dir} lacks \${f}: its generator did not run again (delete its .stamp under tools/ and build)\")
    endif()
  endforeach()" COMPONENT game)
install(DIRECTORY ${KELVARRO_ASSETS_DIR}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/kelvarro COMPONENT game
  PATTERN "*.tmp*" EXCLUDE PATTERN webapp EXCLUDE)
install(FILES ${pkg}/${KELVARRO_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications
  COMPONENT game)
install(FILES ${pkg}/${KELVARRO_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo
  COMPONENT game)
foreach(size 16 22 24 32 48 64 128 256 512)
  install(FILES ${CMAKE_BINARY_DIR}/icons/${size}x${size}/apps/kelvarro.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps COMPONENT game)
endforeach()
install(FILES ${pkg}/kelvarro.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6 COMPONENT game)
install(FILES README.md LICENSE ${src}/copyright ${KELVARRO_ASSETS_DIR}/Mecha-LICENSE.txt
  ${pkg}/kelvarro/changelog.gz DESTINATION ${game_doc} COMPONENT game)

if(TARGET kelvarro-scores)
  set(service_doc ${CMAKE_INSTALL_DATADIR}/doc/kelvarro-scores)
  kelvarro_install_program(kelvarro-scores ${CMAKE_INSTALL_BINDIR} service)
  install(FILES ${pkg}/kelvarro-scores.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT service)
  # Written at install time: ExecStart names the binary under the prefix it is installed to
  # (cpack's /usr as well as a --prefix).
  install(CODE "
    set(KELVARRO_FULL_BINDIR \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
    set(unit \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${KELVARRO_SYSTEMD_UNIT_DIR}/kelvarro-scores.service\")
    message(STATUS \"Installing: \${unit}\")
    configure_file(${src}/kelvarro-scores.service.in \"\${unit}\" @ONLY)
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${unit}\")" COMPONENT service)
  install(FILES docs/score-service.md LICENSE ${src}/copyright ${pkg}/kelvarro-scores/changelog.gz
    DESTINATION ${service_doc} COMPONENT service)
endif()
