#!/usr/bin/env bash
# The layers of src/: game code stands on the platform's public interfaces only, and each folder
# uses only the folders src/layers.txt gives it. Checked three ways: the includes in the sources,
# the table's own shape, and, given the build directory, what each game library's include path
# lets through (a probe file compiled with it).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
src=$root/src
build=${1:-}
status=0
failed() {
    echo "FAILED: $*"
    status=1
}

# Lines of C++ files below the given paths that include a header matching the pattern.
includes() {
    local pattern=$1
    shift
    grep -rnIE --include='*.h' --include='*.hpp' --include='*.cpp' --include='*.cc' \
        "^[[:space:]]*#[[:space:]]*include[[:space:]]*[<\"]($pattern)" "$@" || true
}

# The table: uses[F] is " A B ... " for every folder F it names.
declare -A uses
folders=()
read_table() {
    local folder rest
    while read -r folder rest; do
        [[ -z $folder || $folder == \#* ]] && continue
        folders+=("$folder")
        uses[$folder]=" $rest "
    done <"$1"
}

# Includes, below the source root $1, of a table folder that the including folder may not use:
# one line each.
wrong_includes() {
    local root=$1 f line target
    for f in "${folders[@]}"; do
        [ -d "$root/$f" ] || continue
        while IFS= read -r line; do
            target=$(sed -E 's/^[^"<]*[<"]([a-z_]+)\/.*/\1/' <<<"${line#*:*:}")
            [[ $target == "$f" || ${uses[$f]} == *" $target "* ]] && continue
            [[ " ${folders[*]} " == *" $target "* ]] || continue
            echo "$f may not use $target: ${line#"$root"/}"
        done < <(includes '[a-z_]+/' "$root/$f")
    done
}

probe=$(mktemp -d)
trap 'rm -rf "$probe"' EXIT

# 1. No game folder includes an SDL, Box2D, libcurl or OpenSSL header. (The build links those
# privately into the platform, but the system's include directory would still hand them out.)
engine='SDL|box2d/|Box2D/|curl/|openssl/'
printf '#include <SDL.h>\n  #  include "SDL_mixer.h"\n#include <box2d/box2d.h>\n#include <curl/curl.h>\n#include <openssl/evp.h>\n#include "platform/audio.h"\n' >"$probe/x.cpp"
[ "$(includes "$engine" "$probe" | wc -l)" -eq 5 ] || failed "the check misses engine includes"
read_table "$src/layers.txt"
game=()
for f in "${folders[@]}"; do [ "$f" != platform ] && game+=("$src/$f"); done
found=$(includes "$engine" "${game[@]}")
[ -z "$found" ] || failed "game code includes engine libraries directly:"$'\n'"$found"

# 2. The table names every folder of src/ once, with what a used folder uses as well, and no
# folder uses itself (so no two folders use each other).
for dir in "$src"/*/; do
    name=$(basename "$dir")
    [[ -n ${uses[$name]+set} ]] || failed "src/$name is missing from src/layers.txt"
done
for f in "${folders[@]}"; do
    [ -d "$src/$f" ] || failed "src/layers.txt names $f, which is not a folder of src/"
    for u in ${uses[$f]}; do
        [ "$u" != "$f" ] || failed "$f uses itself"
        [[ -n ${uses[$u]+set} ]] || { failed "$f uses $u, which the table does not name"; continue; }
        for v in ${uses[$u]}; do
            [[ $v == "$f" || ${uses[$f]} == *" $v "* ]] || failed "$f uses $u but not $v, which $u uses"
            [ "$v" != "$f" ] || failed "$f and $u use each other"
        done
    done
done

# 3. Every include follows the table. The check first shows that it sees a wrong include.
mkdir -p "$probe/src/core" "$probe/src/match"
printf '#include "match/ball.h"\n' >"$probe/src/core/a.cpp"
printf '#include "core/a.h"\n  #  include "menus/menu_scene.h"\n#include "platform/scene.h"\n' >"$probe/src/match/b.h"
seen=$(wrong_includes "$probe/src")
[ "$(wc -l <<<"$seen")" -eq 2 ] && grep -q 'core may not use match' <<<"$seen" &&
    grep -q 'match may not use menus' <<<"$seen" || failed "the direction check misses: $seen"
found=$(wrong_includes "$src")
[ -z "$found" ] || failed "includes against src/layers.txt:"$'\n'"$found"

# 4. What the build lets each game library see: the folders it may use and the platform's public
# headers compile; the backends, the platform's internals and every other folder are not found.
if [ -n "$build" ] && [ -f "$build/layers/compiler" ]; then
    cxx=$(cat "$build/layers/compiler")
    first_header() { find "$src/$1" -maxdepth 1 -name '*.h' | sort | head -n 1 | sed "s|^$src/||"; }
    hidden=()
    for d in sdl headless web; do
        [ -d "$src/platform/$d" ] && hidden+=("$(first_header "platform/$d")")
    done
    for h in "$src"/platform/*.h; do
        [ -e "$build/layers/platform/platform/$(basename "$h")" ] || hidden+=("platform/$(basename "$h")")
    done
    [[ " ${hidden[*]} " == *" platform/physics_internal.h "* ]] ||
        failed "platform/physics_internal.h is among the public headers"
    for f in "${game[@]}"; do
        f=$(basename "$f")
        flags=()
        while IFS= read -r dir; do [ -n "$dir" ] && flags+=("-I$dir"); done <"$build/layers/$f.flags"
        compile() { "$cxx" -std=c++20 -fsyntax-only -x c++ "${flags[@]}" "$probe/probe.cpp" 2>&1; }
        : >"$probe/probe.cpp"
        for u in "$f" ${uses[$f]}; do echo "#include \"$(first_header "$u")\"" >>"$probe/probe.cpp"; done
        out=$(compile) || failed "kelvarro_$f cannot compile the headers it may use:"$'\n'"$out"
        others=()
        for g in "${folders[@]}"; do
            [[ $g == "$f" || ${uses[$f]} == *" $g "* ]] || others+=("$(first_header "$g")")
        done
        for h in "${hidden[@]}" "${others[@]}"; do
            echo "#include \"$h\"" >"$probe/probe.cpp"
            if out=$(compile); then
                failed "kelvarro_$f can include $h"
            elif ! grep -F "$h" <<<"$out" | grep -qE 'No such file|file not found'; then
                failed "kelvarro_$f: $h fails for another reason:"$'\n'"$out"
            fi
        done
    done
    echo "include paths checked for ${#game[@]} game libraries, ${#hidden[@]} hidden platform headers"
fi

[ "$status" -eq 0 ] && echo "every include follows src/layers.txt; no game file includes an engine library"
exit "$status"
