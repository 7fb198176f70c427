#!/usr/bin/env bash
# The same script with the same seed gives the same run: two runs of a match through several
# levels, with kicks that score and kicks that miss, print byte-identical dumps.
set -euo pipefail
build=${1:?build dir}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

{
  echo "goto level1 startLevel=1 fadeDuration=0 lang=en"
  for hold in 100 250 400 150 300 500 200 350; do
    echo "wait 1000"
    echo "down 480 300"
    echo "wait $hold"
    echo "up 480 300"
    echo "wait 1200"
    echo "dump"
  done
} > "$out/script"
for run in 1 2; do
  "$build/kelvarro-sim" --docs "$out/docs$run" --seed 7 --date 2026-06-01 "$out/script" > "$out/dump$run"
done
cmp -s "$out/dump1" "$out/dump2" || { echo "FAILED: the two runs differ"; diff "$out/dump1" "$out/dump2" | head -5; exit 1; }
python3 - "$out/dump1" <<'PY'
import json, sys
last = json.loads(open(sys.argv[1]).read().splitlines()[-1])["state"]["level1"]
assert last["goalsScored"] >= 2 and last["levelNo"] >= 3, (last["goalsScored"], last["levelNo"])
PY
echo ok
