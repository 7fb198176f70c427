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
  src/core/*.cpp src/match/*.cpp src/menus/*.cpp src/online/*.cpp src/shop/*.cpp)
# libcurl and OpenSSL have browser stand-ins: emscripten_fetch and our own MD5.
list(FILTER WEB_SOURCES EXCLUDE REGEX "/(http_curl|crypto_openssl)\\.cpp$")

add_executable(kelvarro app/kelvarro_web.cpp ${WEB_SOURCES})
# The linker's JavaScript passes need Debian's node modules (acorn) even when another node is
# first on PATH.
set_target_properties(kelvarro PROPERTIES CXX_LINKER_LAUNCHER
  "${CMAKE_COMMAND};-E;env;NODE_PATH=/usr/share/nodejs")
set_target_properties(kelvarro PROPERTIES SUFFIX .html RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
# Ours before emscripten's own old SDL headers, which its compiler adds as system headers.
target_include_directories(kelvarro PRIVATE
  ${KELVARRO_WEB_DEPS}/include/SDL2 ${KELVARRO_WEB_DEPS}/include
  src ${CMAKE_BINARY_DIR}/generated)
target_compile_options(kelvarro PRIVATE ${KELVARRO_WARNINGS}
  $<$<COMPILE_LANGUAGE:CXX>:-include${CMAKE_SOURCE_DIR}/src/platform/web/libcxx_shims.h>)
target_compile_definitions(kelvarro PRIVATE
  KELVARRO_ASSETS_DIR="/assets" KELVARRO_DEFAULT_ASSETS_DIR="/assets")

set(shell ${CMAKE_SOURCE_DIR}/web/shell.html)
set(prejs ${CMAKE_SOURCE_DIR}/web/pre.js)
# By path: -lSDL2_mixer and the like would switch on emscripten's downloading ports.
target_link_libraries(kelvarro PRIVATE
  ${KELVARRO_WEB_DEPS}/lib/libSDL2_mixer.a ${KELVARRO_WEB_DEPS}/lib/libSDL2_ttf.a
  ${KELVARRO_WEB_DEPS}/lib/libfreetype.a ${KELVARRO_WEB_DEPS}/lib/libSDL2_image.a
  ${KELVARRO_WEB_DEPS}/lib/libSDL2.a ${KELVARRO_WEB_DEPS}/lib/libbox2d.a)
target_link_options(kelvarro PRIVATE
  -sFETCH=1 -lidbfs.js -sALLOW_MEMORY_GROWTH=1 -sEXIT_RUNTIME=0
  # Our own SDL2 calls these from its JavaScript; a file, since a $ does not survive the shell.
  -sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=@${CMAKE_SOURCE_DIR}/web/library_functions.txt
  "-sEXPORTED_FUNCTIONS=['_main','_kelvarro_frame_count']"
  -sMINIFY_HTML=0 --shell-file ${shell} --pre-js ${prejs}
  --preload-file ${KELVARRO_WEB_ASSETS}@/assets)
# The data file is packed at link time, so a redrawn image or sound relinks.
file(GLOB_RECURSE WEB_ASSET_FILES CONFIGURE_DEPENDS ${KELVARRO_WEB_ASSETS}/*)
set_property(TARGET kelvarro APPEND PROPERTY LINK_DEPENDS
  ${shell} ${prejs} ${CMAKE_SOURCE_DIR}/web/library_functions.txt ${WEB_ASSET_FILES})
