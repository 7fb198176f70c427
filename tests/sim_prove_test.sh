#!/usr/bin/env bash
# The level prover: a line per level and a summary, the map's pictures and page, bad ranges; and
# every scripted level can be won (a goalie too heavy for its somersault made level 33 unwinnable),
# and each win it reports scores again when its script is run by the driver (the prover once
# counted a touch's frames otherwise than the driver's waits do, so some reported wins missed).
set -euo pipefail
build=${1:?build dir}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
sim="$build/kelvarro-sim"

timeout 120 "$sim" --prove-levels 1-3 --threads 2 --map "$out/map" --map-step 6 > "$out/lines" 2> "$out/err"
grep -qx "levels won: 3/3" "$out/lines" || { echo "FAILED: $(cat "$out/lines" "$out/err")"; exit 1; }
[ "$(grep -cE '^level [1-3]: won, touch [0-9]+ ms, hold [0-9]+ ms, [0-9]+ runs(, on an edge)?$' "$out/lines")" -eq 3 ] ||
  { echo "FAILED: level lines: $(cat "$out/lines")"; exit 1; }
for n in 1 2 3; do
  head -c 8 "$out/map/level$n.png" | od -An -tx1 | grep -q "89 50 4e 47" ||
    { echo "FAILED: no picture of level $n"; exit 1; }
  grep -q "level$n.png" "$out/map/index.html" || { echo "FAILED: index misses level $n"; exit 1; }
  grep -qE "level $n: [0-9.]+ % of cells win; (widest window [0-9]+ frames|no winning)" \
    "$out/map/index.html" || { echo "FAILED: no share or window for level $n"; exit 1; }
done

timeout 600 "$sim" --prove-levels --threads 4 --scripts "$out/scripts" > "$out/all" 2> "$out/err"
grep -qx "levels won: 65/65" "$out/all" || { echo "FAILED: $(grep -v ': won' "$out/all")"; exit 1; }

# The runs go to whichever thread is free, some ahead of the search, yet one thread finds the same
# (levels 53 to 57 hold long searches and a win on an edge).
timeout 120 "$sim" --prove-levels 53-57 --threads 1 | grep '^level [0-9]' > "$out/one"
grep -E '^level 5[3-7]:' "$out/all" | cmp -s - "$out/one" ||
  { echo "FAILED: one thread differs: $(grep -E '^level 5[3-7]:' "$out/all" | diff - "$out/one")"; exit 1; }

# A worker restores each level's untouched run from images of it taken a few frames apart; a
# fresh world for every run finds the same, run for run and cell for cell (a static made inside
# the copied heap once crashed the next level's world, and a run that leaves a file behind or a
# global changed must not reach the next one).
KELVARRO_PROVE_FRESH=1 timeout 300 "$sim" --prove-levels 53-57 --threads 2 --map "$out/fresh" \
  --map-step 6 > "$out/fresh-lines"
timeout 120 "$sim" --prove-levels 53-57 --threads 2 --map "$out/images" --map-step 6 > "$out/image-lines"
cmp -s "$out/fresh-lines" "$out/image-lines" ||
  { echo "FAILED: fresh worlds differ: $(diff "$out/fresh-lines" "$out/image-lines")"; exit 1; }
diff -r "$out/fresh" "$out/images" > /dev/null || { echo "FAILED: fresh worlds map otherwise"; exit 1; }
grep -E '^level 5[3-7]:' "$out/all" | cmp -s - <(grep '^level [0-9]' "$out/image-lines") ||
  { echo "FAILED: a map's run finds otherwise"; exit 1; }

# Every win, replayed by the driver from the script the prover wrote, a process each.
replay() {
  goals=$("$1" "$2" | grep -o '"goalsScored": *[0-9]*' | head -n 1 | grep -o '[0-9]*$')
  [ "${goals:-0}" -ge 1 ] || echo "FAILED: no goal replaying $(head -n 1 "$2")"
}
export -f replay
ls "$out/scripts"/level*.txt | wc -l | grep -qx 65 || { echo "FAILED: not 65 scripts"; exit 1; }
ls "$out/scripts"/level*.txt | xargs -P 4 -I{} bash -c 'replay "$0" {}' "$sim" > "$out/replays"
[ ! -s "$out/replays" ] || { cat "$out/replays"; exit 1; }

# A worker process that dies ends the prover with a message and status 1: never a summary, nor
# the other threads waiting for good on the run it took with it.
timeout 120 "$sim" --prove-levels --threads 2 > "$out/killed" 2> "$out/err" &
guard=$!
worker=""
for _ in $(seq 100); do
  prover=$(pgrep -P "$guard" | head -n 1 || true)
  [ -n "$prover" ] && worker=$(pgrep -P "$prover" | head -n 1 || true)
  [ -n "$worker" ] && break
  sleep 0.05
done
[ -n "$worker" ] || { echo "FAILED: no worker process to stop"; exit 1; }
sleep 0.3
kill "$worker"
set +e
wait "$guard"
status=$?
set -e
[ "$status" -eq 1 ] && grep -q "a prover worker stopped" "$out/err" && ! grep -q "levels won" "$out/killed" ||
  { echo "FAILED: a stopped worker gave status $status: $(cat "$out/err")"; exit 1; }
# The stopped worker could not remove its documents folder; the next prover does.
shm=/dev/shm
[ -d "$shm" ] || shm=${TMPDIR:-/tmp}
ls -d "$shm/kelvarro-prove-$worker-"* > /dev/null 2>&1 ||
  { echo "FAILED: no folder left by the stopped worker $worker"; exit 1; }
"$sim" --prove-levels 1-1 --threads 1 > /dev/null
! ls -d "$shm/kelvarro-prove-$worker-"* > /dev/null 2>&1 ||
  { echo "FAILED: the stopped worker's folder outlived the next prover"; exit 1; }

for bad in 0-3 5-2 66 x 1-99; do
  set +e
  "$sim" --prove-levels "$bad" > /dev/null 2> "$out/err"
  status=$?
  set -e
  [ "$status" -eq 2 ] || { echo "FAILED: range '$bad' gave status $status"; exit 1; }
done
for bad in "--map-step 0" "--map-step 31" "--map-step 2x"; do
  set +e
  # shellcheck disable=SC2086
  "$sim" --prove-levels 1 --map "$out/bad" $bad > /dev/null 2> "$out/err"
  status=$?
  set -e
  [ "$status" -eq 2 ] && grep -q "bad map step" "$out/err" ||
    { echo "FAILED: '$bad' gave status $status: $(cat "$out/err")"; exit 1; }
done
for lone in "--map $out/lone" "--map-step 2" "--scripts $out/lone"; do
  set +e
  # shellcheck disable=SC2086
  "$sim" $lone < /dev/null > /dev/null 2> "$out/err"
  status=$?
  set -e
  [ "$status" -eq 2 ] || { echo "FAILED: '$lone' alone gave status $status"; exit 1; }
done
echo ok
