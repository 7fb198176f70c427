#!/usr/bin/env bash
# Builds the options-reader fuzz target with clang and runs it for SECONDS seconds on a copy of
# the seed corpus. Fails on any crash, leak or sanitizer report.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ $# -ne 1 ] || ! [[ $1 =~ ^[0-9]+$ ]]; then
  echo "usage: $0 SECONDS" >&2
  exit 2
fi
seconds=$1

./scripts/install-deps.sh
CC=clang CXX=clang++ cmake -S fuzz -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-fuzz -j"$(nproc)" >/dev/null

run=$(mktemp -d "$PWD/build-fuzz/run.XXXXXX")
trap 'rm -rf "$run"' EXIT
mkdir -p "$run/corpus" "$run/tmp" build-fuzz/artifacts
cp fuzz/corpus/* "$run/corpus/"  # new inputs land in the first directory, so not in the tree

# The target writes its documents directory under TMPDIR; a memory file system keeps the many
# synced writes cheap where there is one.
if [ -d /dev/shm ] && [ -w /dev/shm ]; then
  export TMPDIR=$(mktemp -d /dev/shm/kelvarro-fuzz.XXXXXX)
  trap 'rm -rf "$run" "$TMPDIR"' EXIT
else
  export TMPDIR=$run/tmp
fi

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:symbolize=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1

status=0
./build-fuzz/loadsave_fuzz -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
  -print_final_stats=1 -artifact_prefix=build-fuzz/artifacts/ "$run/corpus" tests/data/options \
  >"$run/log" 2>&1 || status=$?
cat "$run/log" >&2

if [ $status -ne 0 ] ||
  grep -qE 'ERROR: (AddressSanitizer|LeakSanitizer|libFuzzer)|runtime error:|SUMMARY: ' "$run/log"; then
  echo "fuzz: failed (exit status $status); inputs kept in build-fuzz/artifacts/" >&2
  exit 1
fi
echo "fuzz: $seconds s without a finding" >&2
