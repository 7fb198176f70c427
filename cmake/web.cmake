# The browser build (WebAssembly), configured with emcmake: the game, the shared engine and its
# SDL2 backend, with the browser's own loop, HTTP and storage from src/platform/web. The libraries
# come from scripts/web-deps.sh, the images and sounds from a native build's asset tree.
set(KELVARRO_WEB_DEPS "" CACHE PATH "Prefix that scripts/web-deps.sh printed")
set(KELVARRO_WEB_ASSETS ${CMAKE_SOURCE_DIR}/build/assets CACHE PATH "A native build's asset tree")
if(NOT EXISTS ${KELVARRO_WEB_DEPS}/lib/libSDL2.a)
  message(FATAL_ERROR "KELVARRO_WEB_DEPS: run scripts/web-deps.sh and pass the prefix it prints")
endif()

set(KELVARRO_WARNINGS -Wall -Wextra -Wpedantic -Wno-missing-field-initializers)
if(KELVARRO_WERROR)
  list(APPEND KELVARRO_WARNINGS -Werror)
endif()

file(GLOB WEB_SOURCES CONFIGURE_DEPENDS
  src/platform/*.cpp src/platform/sdl/*.cpp src/platform/web/*.cpp
  src/core/*.cpp src/match/*.cpp src/menus/*.cpp src/online/*.cpp src/shop/*.cpp src/game/*.cpp)
# libcurl and OpenSSL have browser stand-ins: emscripten_fetch and our own MD5.
list(FILTER WEB_SOURCES EXCLUDE REGEX "/(http_curl|crypto_openssl)\\.cpp$")

# Everything but main(), shared by the game's page and the frame-rate page.
add_library(kelvarro_web STATIC ${WEB_SOURCES})
# Ours before emscripten's own old SDL headers, which its compiler adds as system headers.
target_include_directories(kelvarro_web PUBLIC
  ${KELVARRO_WEB_DEPS}/include/SDL2 ${KELVARRO_WEB_DEPS}/include
  src ${CMAKE_BINARY_DIR}/generated)
target_compile_options(kelvarro_web PUBLIC ${KELVARRO_WARNINGS}
  $<$<COMPILE_LANGUAGE:CXX>:-include${CMAKE_SOURCE_DIR}/src/platform/web/libcxx_shims.h>)
target_compile_definitions(kelvarro_web PUBLIC
  KELVARRO_ASSETS_DIR="/assets" KELVARRO_DEFAULT_ASSETS_DIR="/assets" KELVARRO_WEBP_IMAGES=1)
# By path: -lSDL2_mixer and the like would switch on emscripten's downloading ports.
target_link_libraries(kelvarro_web PUBLIC
  ${KELVARRO_WEB_DEPS}/lib/libSDL2_mixer.a ${KELVARRO_WEB_DEPS}/lib/libSDL2_ttf.a
  ${KELVARRO_WEB_DEPS}/lib/libfreetype.a ${KELVARRO_WEB_DEPS}/lib/libSDL2_image.a
  ${KELVARRO_WEB_DEPS}/lib/libwebp.a
  ${KELVARRO_WEB_DEPS}/lib/libSDL2.a ${KELVARRO_WEB_DEPS}/lib/libbox2d.a)

set(shell ${CMAKE_SOURCE_DIR}/web/shell.html)
set(prejs ${CMAKE_SOURCE_DIR}/web/pre.js)
set(pixelratio ${CMAKE_SOURCE_DIR}/web/library_pixel_ratio.js)
# The data file is packed at link time, so a redrawn image or sound relinks. It holds the assets
# with the images as lossless WebP (scripts/pack-web-assets.sh); the asset store asks for x.webp
# where the game names x.png.
file(GLOB_RECURSE WEB_ASSET_FILES CONFIGURE_DEPENDS ${KELVARRO_WEB_ASSETS}/*)
set(WEB_PACK ${CMAKE_BINARY_DIR}/assets)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/assets.stamp
  COMMAND ${CMAKE_SOURCE_DIR}/scripts/pack-web-assets.sh ${KELVARRO_WEB_ASSETS} ${WEB_PACK}
  COMMAND ${CMAKE_COMMAND} -E touch ${CMAKE_BINARY_DIR}/assets.stamp
  DEPENDS ${CMAKE_SOURCE_DIR}/scripts/pack-web-assets.sh ${WEB_ASSET_FILES}
  COMMENT "Packing the images as WebP"
  VERBATIM)
add_custom_target(web_assets DEPENDS ${CMAKE_BINARY_DIR}/assets.stamp)
# What is served: the pages' files only, with their compressed copies (web/make_site.py).
set(KELVARRO_WEB_SITE ${CMAKE_BINARY_DIR}/site)
find_program(BROTLI brotli REQUIRED)
set(make_site ${CMAKE_SOURCE_DIR}/web/make_site.py)

# A page: NAME.html with its .js, .wasm and .data in the build directory, copied into the site
# (with the manifest, icons and service worker for the game's page; SITE_ARGS says which).
function(kelvarro_web_page name main)
  add_executable(${name} ${main} ${ARGN})
  target_link_libraries(${name} PRIVATE kelvarro_web)
  set_target_properties(${name} PROPERTIES SUFFIX .html RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}
    # The linker's JavaScript passes need Debian's node modules (acorn) even when another node
    # is first on PATH.
    CXX_LINKER_LAUNCHER "${CMAKE_COMMAND};-E;env;NODE_PATH=/usr/share/nodejs")
  target_link_options(${name} PRIVATE
    -sFETCH=1 -lidbfs.js -sALLOW_MEMORY_GROWTH=1 -sEXIT_RUNTIME=0
    # Our own SDL2 calls these from its JavaScript; a file, since a $ does not survive the shell.
    -sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=@${CMAKE_SOURCE_DIR}/web/library_functions.txt
    "-sEXPORTED_FUNCTIONS=['_main','_kelvarro_frame_count','_kelvarro_busy_ms']"
    -sMINIFY_HTML=0 --shell-file ${shell} --pre-js ${prejs} --js-library ${pixelratio}
    # The page's icons are files of their own beside it, not the game's.
    --preload-file ${WEB_PACK}@/assets --exclude-file "${WEB_PACK}/webapp")
  add_dependencies(${name} web_assets)
  set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS
    ${shell} ${prejs} ${pixelratio} ${CMAKE_SOURCE_DIR}/web/library_functions.txt
    ${CMAKE_BINARY_DIR}/assets.stamp)
endfunction()

kelvarro_web_page(kelvarro app/kelvarro_web.cpp)
add_custom_command(TARGET kelvarro POST_BUILD
  COMMAND python3 ${make_site} ${CMAKE_BINARY_DIR} kelvarro ${KELVARRO_WEB_SITE}
    ${KELVARRO_WEB_ASSETS}/webapp ${CMAKE_SOURCE_DIR}/web
  COMMENT "Gathering the page's files into ${KELVARRO_WEB_SITE}" VERBATIM)
# A new worker or manifest recipe rebuilds the site, not only the game.
set_property(TARGET kelvarro APPEND PROPERTY LINK_DEPENDS
  ${make_site} ${CMAKE_SOURCE_DIR}/web/service_worker.js)
# Built on demand (scripts/test-web.sh --measure): a match with six balls for the frame rate.
kelvarro_web_page(kelvarro-bench bench/web/match_fps_main.cpp)
set_target_properties(kelvarro-bench PROPERTIES EXCLUDE_FROM_ALL ON)
add_custom_command(TARGET kelvarro-bench POST_BUILD
  COMMAND python3 ${make_site} --page-only ${CMAKE_BINARY_DIR} kelvarro-bench ${KELVARRO_WEB_SITE}
  VERBATIM)
