#!/usr/bin/env bash
# Usage: pack-web-assets.sh SRC DST
# Mirrors a native build's asset tree SRC into DST for the browser build's data file: every PNG
# becomes a lossless WebP beside the same name (x.png -> x.webp; a third smaller than PNG on the
# game's art), everything else is copied. Only what changed is redone; what SRC no longer has goes.
# -exact keeps the colour under transparent pixels, so the WebP decodes to the PNG's very pixels.
set -euo pipefail
if [ $# -ne 2 ]; then
  echo "usage: $0 SRC DST" >&2
  exit 2
fi
src=$(cd "$1" && pwd)
mkdir -p "$2"
dst=$(cd "$2" && pwd)
if ! command -v cwebp >/dev/null; then
  echo "pack-web-assets: no cwebp (Debian's webp: scripts/install-deps.sh --web)" >&2
  exit 1
fi

# What each source file becomes in the pack.
packed() {
  case $1 in
    *.png) echo "${1%.png}.webp" ;;
    *) echo "$1" ;;
  esac
}

wanted=$(mktemp)
todo=$(mktemp)
trap 'rm -f "$wanted" "$todo"' EXIT
(cd "$src" && find . -type f ! -name '*.tmp*' | sed 's|^\./||' | LC_ALL=C sort) | while read -r f; do
  out=$(packed "$f")
  echo "$out" >>"$wanted"
  if [ ! -e "$dst/$out" ] || [ "$src/$f" -nt "$dst/$out" ]; then
    mkdir -p "$(dirname "$dst/$out")"
    case $f in
      *.png) printf '%s\0' "$f" >>"$todo" ;;
      *) cp "$src/$f" "$dst/$out.tmp" && mv "$dst/$out.tmp" "$dst/$out" ;;
    esac
  fi
done

# Encoded under a temporary name and renamed, so a stopped build leaves no half image behind.
export src dst
# shellcheck disable=SC2016  # the inner script expands its own variables
xargs -0 -r -n 8 -P "$(nproc)" bash -c '
  for f; do
    out=$dst/${f%.png}.webp
    cwebp -quiet -lossless -z 9 -exact -metadata none "$src/$f" -o "$out.tmp" || {
      echo "pack-web-assets: cwebp failed on $f" >&2
      rm -f "$out.tmp"
      exit 255
    }
    mv "$out.tmp" "$out"
  done' _ <"$todo"

LC_ALL=C sort -o "$wanted" "$wanted"
(cd "$dst" && find . -type f | sed 's|^\./||' | LC_ALL=C sort) | LC_ALL=C comm -23 - "$wanted" |
  while read -r stale; do rm -f "$dst/$stale"; done
find "$dst" -mindepth 1 -type d -empty -delete
