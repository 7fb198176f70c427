#!/usr/bin/env bash
# The programs' command lines: --version answers with the name and the release's version, an
# unknown flag is called unknown and a bad number is an error, each before anything starts.
set -euo pipefail
build=${1:?build dir}
root=$(cd "$(dirname "$0")/.." && pwd)
version=$(sed -nE 's/^project\(kelvarro VERSION ([0-9.]+).*/\1/p' "$root/CMakeLists.txt")
[ -n "$version" ] || { echo "FAILED: no version in CMakeLists.txt"; exit 1; }
fail=0

# program | flags | exit status | text its output must hold
cases=(
  "kelvarro|--version|0|kelvarro $version"
  "kelvarro-sim|--version|0|kelvarro-sim $version"
  "kelvarro-scores|--version|0|kelvarro-scores $version"
  "kelvarro|--frames abc|2|bad number for --frames: abc"
  "kelvarro|--frames -1|2|bad number for --frames: -1"
  "kelvarro|--frames 10x|2|bad number for --frames: 10x"
  "kelvarro|--frames|2|--frames needs a value"
  "kelvarro|--fullscreen|2|unknown flag: --fullscreen"
  "kelvarro|--assets $build/no-such-folder|1|$build/no-such-folder: no such folder"
  "kelvarro-sim|--seed abc|2|bad seed: abc"
  "kelvarro-sim|--fullscreen|2|unknown flag: --fullscreen"
  "kelvarro-sim|--docs|2|--docs needs a value"
  "kelvarro-scores|--fullscreen|2|unknown flag: --fullscreen"
  "kelvarro-scores|--port abc|2|bad value for --port: abc"
  "kelvarro-scores|--port|2|--port needs a value"
)
for c in "${cases[@]}"; do
  IFS='|' read -r prog flags want text <<< "$c"
  [ -x "$build/$prog" ] || continue  # the service is not built with KELVARRO_BUILD_SERVER=OFF
  set +e
  # shellcheck disable=SC2086
  out=$(SDL_VIDEODRIVER=dummy timeout 20 "$build/$prog" $flags 2>&1 </dev/null)
  got=$?
  set -e
  [ "$got" = "$want" ] || { echo "FAILED: $prog $flags exited $got, not $want: $out"; fail=1; }
  [[ $out == *"$text"* ]] || { echo "FAILED: $prog $flags said \"$out\", not \"$text\""; fail=1; }
done
exit $fail
