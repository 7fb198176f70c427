#!/usr/bin/env bash
# Builds and runs the benchmarks, times the game's first frame in a window under Xvfb, and
# measures the share of a core the window takes on the title menu and in a match.
# KELVARRO_BENCH_BASE=DIR (another build directory, such as main's) runs the same there and
# prints its figures beside these.
#   scripts/bench.sh --prover [REV]   times the level prover beside REV's (default main) instead
#   scripts/bench.sh --build [REV]    times a clean build of the test configuration on two cores
#                                     (KELVARRO_BENCH_CORES, default 0,1) beside REV's instead
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "${1:-}" = "--build" ]; then
  rev=${2:-main}
  ./scripts/install-deps.sh --test
  cores=${KELVARRO_BENCH_CORES:-0,1}
  jobs=$(taskset -c "$cores" nproc)
  # This tree's tracked files as they are now, committed or not.
  here=$(git stash create)
  here=${here:-HEAD}
  # In memory where there is room: the disk's own speed is not the build's.
  work=$(mktemp -d -p /dev/shm 2>/dev/null || mktemp -d)
  trap 'rm -rf "$work"' EXIT
  TIMEFORMAT='%1R %1U %1S'
  for side in old new; do
    tree=$rev
    [ "$side" = new ] && tree=$here
    mkdir "$work/$side"
    git archive "$tree" | tar -x -C "$work/$side"
    cmake -S "$work/$side" -B "$work/$side/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DKELVARRO_WERROR=ON -DKELVARRO_TESTS=ON -DKELVARRO_BENCH=ON >/dev/null
    { time taskset -c "$cores" cmake --build "$work/$side/build" -j"$jobs" >"$work/$side.log" 2>&1; } \
      2>"$work/$side.time" || { tail -20 "$work/$side.log"; exit 1; }
  done
  read -r new_wall new_user new_sys < "$work/new.time"
  read -r old_wall old_user old_sys < "$work/old.time"
  echo "clean build on cores $cores (-j$jobs): new (this tree) beside old ($rev)"
  printf '%-36s %10s %10s\n' figure new old
  printf '%-36s %10s %10s\n' "s wall (goal at most 150)" "$new_wall" "$old_wall"
  printf '%-36s %10s %10s\n' "s of user CPU" "$new_user" "$old_user"
  printf '%-36s %10s %10s\n' "s of system CPU" "$new_sys" "$old_sys"
  exit 0
fi
if [ "${1:-}" = "--prover" ]; then
  rev=${2:-main}
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build build -j"$(( $(nproc) < 6 ? $(nproc) : 6 ))" --target kelvarro-sim assets >/dev/null
  # The old prover from a copy of REV's tree, built beside it in /tmp.
  old=/tmp/kelvarro-prover-$(git rev-parse --short "$rev")
  if [ ! -x "$old/build/kelvarro-sim" ]; then
    rm -rf "$old" && mkdir -p "$old"
    git archive "$rev" | tar -x -C "$old"
    cmake -S "$old" -B "$old/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build "$old/build" -j"$(( $(nproc) < 6 ? $(nproc) : 6 ))" --target kelvarro-sim assets \
      >/dev/null
  fi
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  # Seconds of wall time of one run: CPUS, then the prover's arguments.
  seconds() {
    local cpus=$1 sim=$2
    shift 2
    local start end
    start=$(date +%s.%N)
    taskset -c "$cpus" "$sim" "$@" > "$work/out" 2>/dev/null || true
    end=$(date +%s.%N)
    calc "$end - $start"
  }
  calc() { awk "BEGIN { printf \"%.2f\", $1 }"; }
  runs() { grep -o '[0-9]* runs' "$work/out" | awk '{s += $1} END {print s}'; }
  echo "level prover, 65 levels: new (this tree) beside old ($rev)"
  for side in new old; do
    sim=build/kelvarro-sim
    [ "$side" = old ] && sim=$old/build/kelvarro-sim
    eval "${side}_two=$(seconds 0,1 "$sim" --prove-levels --threads 2)"
    eval "${side}_runs=$(runs)"
    eval "${side}_one=$(seconds 0 "$sim" --prove-levels --threads 1)"
    eval "${side}_eight=$(seconds 0-7 "$sim" --prove-levels --threads 8)"
  done
  share() { calc "$1 / (8 * $2)"; }
  printf '%-36s %10s %10s\n' figure new old
  printf '%-36s %10s %10s\n' "runs" "$new_runs" "$old_runs"
  printf '%-36s %10s %10s\n' "s on 2 cores (goal at most 3)" "$new_two" "$old_two"
  printf '%-36s %10s %10s\n' "s on 1 core" "$new_one" "$old_one"
  printf '%-36s %10s %10s\n' "s on 8 cores" "$new_eight" "$old_eight"
  printf '%-36s %10s %10s\n' "8 cores, share of linear (goal 0.75)" \
    "$(share "$new_one" "$new_eight")" "$(share "$old_one" "$old_eight")"
  printf '%-36s %10s %10s\n' "ms a run on 1 core" \
    "$(calc "1000 * $new_one / $new_runs")" \
    "$(calc "1000 * $old_one / $old_runs")"
  if [ "${KELVARRO_BENCH_MAPS:-0}" = 1 ]; then
    # Exact maps (every frame) beside the old 50 ms grid, both on 2 cores.
    printf '%-36s %10s %10s\n' "s for the maps on 2 cores (goal 60)" \
      "$(seconds 0,1 build/kelvarro-sim --prove-levels --threads 2 --map "$work/new")" \
      "$(seconds 0,1 "$old/build/kelvarro-sim" --prove-levels --threads 2 --map "$work/old")"
  fi
  exit 0
fi
./scripts/install-deps.sh --test
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target kelvarro_bench kelvarro
./build/bench/kelvarro_bench "$@" 2>/dev/null
docs=$(mktemp -d)
trap 'rm -rf "$docs"' EXIT
for i in 1 2 3 4 5; do
  SDL_AUDIODRIVER=dummy xvfb-run -a ./build/kelvarro --docs "$docs" --frames 2 --time-first-frame 2>&1 |
    grep "first frame"
done
for build in ${KELVARRO_BENCH_BASE:-} ./build; do
  echo "window under Xvfb, $build:"
  python3 bench/window_cpu.py "$build/kelvarro" 2>/dev/null | sed 's/^/  /'
done
if [ -n "${KELVARRO_BENCH_BASE:-}" ]; then
  echo "benchmarks, $KELVARRO_BENCH_BASE:"
  "$KELVARRO_BENCH_BASE/bench/kelvarro_bench" "$@" 2>/dev/null
fi
