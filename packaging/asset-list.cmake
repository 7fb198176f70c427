# Writes DIR/kelvarro-assets.txt: every file of the asset folder, one a line. The game refuses a
# folder missing any of them, so a partial copy stops it with a message rather than blank art.
# An image of the art manifest gone from the folder (deleted by hand after its generator ran) would
# drop out of the list unnoticed: stop the build instead.
if(MANIFEST)
  file(READ ${MANIFEST} text)
  string(REPLACE ";" "," text "${text}")  # a ; in a parameter would split the list of lines
  string(REPLACE "\n" ";" rows "${text}")
  foreach(row ${rows})
    if(NOT row MATCHES "^([^#\t][^\t]*)\t")
      continue()
    endif()
    set(image ${CMAKE_MATCH_1})
    if(NOT EXISTS ${DIR}/${image})
      message(FATAL_ERROR "${DIR} lacks ${image} of ${MANIFEST}: delete tools/artgen/art_assets.stamp in the build folder and build again")
    endif()
  endforeach()
endif()
file(GLOB_RECURSE files RELATIVE ${DIR} ${DIR}/*)
list(REMOVE_ITEM files kelvarro-assets.txt)
list(FILTER files EXCLUDE REGEX "\\.tmp[0-9]*$")
list(FILTER files EXCLUDE REGEX "^webapp/")  # the browser page's icons, no part of the game
list(SORT files)
string(JOIN "\n" text ${files})
file(WRITE ${DIR}/kelvarro-assets.txt.new "${text}\n")
file(COPY_FILE ${DIR}/kelvarro-assets.txt.new ${DIR}/kelvarro-assets.txt ONLY_IF_DIFFERENT)
file(REMOVE ${DIR}/kelvarro-assets.txt.new)
