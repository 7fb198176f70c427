#!/usr/bin/env bash
# Game code stands on the platform's interfaces only: no file of the game's folders includes an
# SDL, Box2D, libcurl or OpenSSL header. (The build links those privately into the platform;
# the system's include directory would still hand out some of them.)
set -euo pipefail
src=$(cd "$(dirname "$0")/../src" && pwd)
pattern='^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"](SDL|box2d/|Box2D/|curl/|openssl/)'

offenders() {  # the lines of files below the given folders that include such a header
  grep -rnIE --include='*.h' --include='*.hpp' --include='*.cpp' --include='*.cc' "$pattern" "$@" || true
}

# The check itself sees what it must: a file that includes each kind is caught.
probe=$(mktemp -d)
trap 'rm -rf "$probe"' EXIT
printf '#include <SDL.h>\n  #  include "SDL_mixer.h"\n#include <box2d/box2d.h>\n#include <curl/curl.h>\n#include <openssl/evp.h>\n#include "platform/audio.h"\n' > "$probe/x.cpp"
[ "$(offenders "$probe" | wc -l)" -eq 5 ] || { echo "FAILED: the check misses includes"; exit 1; }

folders=()
for f in core match menus online shop; do
  [ -d "$src/$f" ] && folders+=("$src/$f")
done
found=$(offenders "${folders[@]}")
if [ -n "$found" ]; then
  echo "FAILED: game code includes engine libraries directly:"
  echo "$found"
  exit 1
fi
echo "game code includes no SDL, Box2D, libcurl or OpenSSL header"
