#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each for SECONDS seconds on a copy of its seed
# corpus (fuzz/corpus/NAME for the target NAME_fuzz). Fails on any crash, leak or sanitizer
# report.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ $# -ne 1 ] || ! [[ $1 =~ ^[0-9]+$ ]]; then
  echo "usage: $0 SECONDS" >&2
  exit 2
fi
seconds=$1

./scripts/install-deps.sh --test
CC=clang CXX=clang++ cmake -S fuzz -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-fuzz -j"$(nproc)" >/dev/null

run=$(mktemp -d "$PWD/build-fuzz/run.XXXXXX")
trap 'rm -rf "$run"' EXIT
mkdir -p "$run/tmp" build-fuzz/artifacts

# The targets write scratch files under TMPDIR; a memory file system keeps the many synced
# writes cheap where there is one.
if [ -d /dev/shm ] && [ -w /dev/shm ]; then
  export TMPDIR=$(mktemp -d /dev/shm/kelvarro-fuzz.XXXXXX)
  trap 'rm -rf "$run" "$TMPDIR"' EXIT
else
  export TMPDIR=$run/tmp
fi

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:symbolize=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1

# Seeds beyond the target's own corpus.
declare -A extra_seeds=([loadsave]=tests/data/options)

failed=0
for target in build-fuzz/*_fuzz; do
  [ -x "$target" ] || continue
  name=$(basename "$target" _fuzz)
  corpus=$run/corpus-$name
  mkdir -p "$corpus"
  # New inputs land in the first directory, so not in the tree.
  if [ -d "fuzz/corpus/$name" ]; then cp "fuzz/corpus/$name"/* "$corpus/"; fi
  status=0
  "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="build-fuzz/artifacts/$name-" "$corpus" ${extra_seeds[$name]:-} \
    >"$run/$name.log" 2>&1 || status=$?
  cat "$run/$name.log" >&2
  if [ $status -ne 0 ] ||
    grep -qE 'ERROR: (AddressSanitizer|LeakSanitizer|libFuzzer)|runtime error:|SUMMARY: ' \
      "$run/$name.log"; then
    echo "fuzz: $name failed (exit status $status); inputs kept in build-fuzz/artifacts/" >&2
    failed=1
  else
    echo "fuzz: $name ran $seconds s without a finding" >&2
  fi
done
exit $failed
