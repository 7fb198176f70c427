#!/usr/bin/env bash
# `cpack -G DEB`: a package for the game and one for the service, their dependencies read from
# the linked libraries, together holding every file `cmake --install` puts down, and no errors
# from lintian where it is installed. Skipped without dpkg-shlibdeps (dpkg-dev) and in a
# sanitizer build, which no package is made from.
set -euo pipefail
build=${1:?build dir}
command -v dpkg-shlibdeps >/dev/null || { echo "skipped: dpkg-shlibdeps (dpkg-dev) is not installed"; exit 0; }
grep -q '^KELVARRO_SANITIZE:BOOL=ON' "$build/CMakeCache.txt" && { echo "skipped: sanitizer build"; exit 0; }
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
fail=0
failed() { echo "FAILED: $*"; fail=1; }

(cd "$build" && cpack -G DEB -B "$out/pkg" > "$out/cpack.log" 2>&1) ||
  { cat "$out/cpack.log"; echo "FAILED: cpack"; exit 1; }
debs=("$out"/pkg/*.deb)
game=$(ls "$out"/pkg/kelvarro_*.deb)
[ -f "$game" ] || { echo "FAILED: no kelvarro package: ${debs[*]}"; exit 1; }

# What the packages hold, beside what cmake --install writes for the same prefix.
DESTDIR=$out/root cmake --install "$build" --prefix /usr > /dev/null
(cd "$out/root" && find . -type f | sort) > "$out/installed"
for d in "${debs[@]}"; do dpkg -c "$d"; done | awk '$1 !~ /^d/ {print $6}' | sort > "$out/packaged"
if ! diff -u "$out/installed" "$out/packaged" > "$out/diff"; then
  failed "the packages and the install differ:"; cat "$out/diff"
fi

dpkg-deb -f "$game" Depends | grep -q 'libsdl2-2.0-0' || failed "the game's Depends lack SDL2: $(dpkg-deb -f "$game" Depends)"
dpkg-deb -f "$game" Section | grep -qx games || failed "the game is not in section games"
if [ -x "$build/kelvarro-scores" ]; then
  scores=$(ls "$out"/pkg/kelvarro-scores_*.deb)
  dpkg-deb -f "$scores" Depends | grep -q 'libsqlite3-0' || failed "the service's Depends lack SQLite: $(dpkg-deb -f "$scores" Depends)"
  dpkg-deb -f "$scores" Depends | grep -q 'libsdl2' && failed "the service depends on SDL2"
  [ "${#debs[@]}" = 2 ] || failed "expected two packages: ${debs[*]}"
fi

if command -v lintian >/dev/null; then
  lintian --fail-on error "${debs[@]}" > "$out/lintian" 2>&1 || { cat "$out/lintian"; failed "lintian"; }
  grep -E '^E:' "$out/lintian" && failed "lintian reports errors"
else
  echo "skipped lintian: not installed"
fi
[ $fail = 0 ] && echo "packages hold the installed tree: $(wc -l < "$out/packaged") files"
exit $fail
