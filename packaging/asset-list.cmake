# Writes DIR/kelvarro-assets.txt: every file of the asset folder, one a line. The game refuses a
# folder missing any of them, so a partial copy stops it with a message rather than blank art.
file(GLOB_RECURSE files RELATIVE ${DIR} ${DIR}/*)
list(REMOVE_ITEM files kelvarro-assets.txt)
list(FILTER files EXCLUDE REGEX "\\.tmp[0-9]*$")
list(FILTER files EXCLUDE REGEX "^webapp/")  # the browser page's icons, no part of the game
list(SORT files)
string(JOIN "\n" text ${files})
file(WRITE ${DIR}/kelvarro-assets.txt.new "${text}\n")
file(COPY_FILE ${DIR}/kelvarro-assets.txt.new ${DIR}/kelvarro-assets.txt ONLY_IF_DIFFERENT)
file(REMOVE ${DIR}/kelvarro-assets.txt.new)
