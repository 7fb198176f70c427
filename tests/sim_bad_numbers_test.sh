#!/usr/bin/env bash
# Numbers in driver lines that no int holds: a clear error naming the line, or the value held to
# the range the game gives, never a garbage level or a run that does not end.
set -euo pipefail
build=${1:?build dir}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

# line, then the message the driver must print for it
cases=(
  "wait 1e300|line 2: wait longer than 24 hours"
  "wait 86400001|line 2: wait longer than 24 hours"
  "wait -1|line 2: wait needs milliseconds"
  "wait nan|line 2: wait needs milliseconds"
  "wait inf|line 2: wait needs milliseconds"
  "tap 1e999 5|line 2: coordinates must be numbers"
  "screen 1e300 540|line 2: screen size out of range"
  "screen 0.5 540|line 2: screen size out of range"
)
for c in "${cases[@]}"; do
  line=${c%%|*}
  want=${c#*|}
  set +e
  printf 'wait 16\n%s\nwait 16\n' "$line" |
    timeout 20 "$build/kelvarro-sim" --docs "$out/docs" > /dev/null 2> "$out/err"
  status=$?
  set -e
  [ "$status" -eq 2 ] || { echo "FAILED: '$line' gave status $status"; exit 1; }
  grep -qF "$want" "$out/err" || { echo "FAILED: '$line' said: $(cat "$out/err")"; exit 1; }
done

# A start level no int holds stands for the last one; the lowest stands for the first.
"$build/kelvarro-sim" --docs "$out/docs" > "$out/dump.jsonl" <<'SCRIPT'
goto level1 startLevel=1e300 fadeDuration=1000 lang=en
dump
goto level1 startLevel=-1e300 fadeDuration=1000 lang=en
dump
goto level1 startLevel=12.5 restarts=1e300 fadeDuration=1000 lang=en
dump
SCRIPT
python3 - "$out/dump.jsonl" <<'PY'
import json, sys
levels = [json.loads(l)["state"]["level1"]["matchState"]["firstLevel"] for l in open(sys.argv[1])]
if levels != [66, 1, 12]:
    print("FAILED: first levels", levels); sys.exit(1)
PY

# Option values no int holds (a hand-edited file) reach the screens as the nearest int.
mkdir -p "$out/huge"
big=$(printf '9%.0s' $(seq 300))  # fits a double, not an int
printf 'language=en,coins=%s,boosts=%s,maxLevel=%s,HSscore=-%s,lastSavedWorldRank=%s,' \
  "$big" "$big" "$big" "$big" "$big" > "$out/huge/options.kelvarro"
printf 'goto menu\nwait 2000\ngoto buy\nwait 2000\ndump\ngoto level1 lang=en\nwait 2000\n' |
  "$build/kelvarro-sim" --docs "$out/huge" > "$out/huge.jsonl"
python3 - "$out/huge.jsonl" <<'PY'
import json, sys
d = json.loads(open(sys.argv[1]).readline())
if d["scene"] != "buy":
    print("FAILED: the shop did not stand:", d["scene"]); sys.exit(1)
PY

# Whole numbers no int holds in a call or an overlay's parameters stand for the nearest int.
"$build/kelvarro-sim" --docs "$out/docs" > "$out/params.jsonl" <<'SCRIPT'
goto level1 lang=en
wait 1500
call goalieEnter entryTime=100 toX=800 previousLevel=1e300 newLevel=-1e300
wait 800
goto buy
wait 600
overlay try-to-buy boxNo=1e300 price=1e300 skinName=argentina skinDisplayName=Argentina
wait 500
dump
SCRIPT
python3 - "$out/params.jsonl" <<'PY'
import json, sys
ask = json.loads(open(sys.argv[1]).readline())["state"]["try-to-buy"]
if (ask["boxNo"], ask["price"], ask["enoughCoins"]) != (2147483647, 2147483647, False):
    print("FAILED: the confirmation read", ask); sys.exit(1)
PY

# Far-off touches are no error: they touch nothing.
printf 'goto level1 lang=en\ntap 1e300 -1e300\ndown -1e300 1e300\nmove 1e308 1e308\nup 0 0\nwait 100\n' |
  "$build/kelvarro-sim" --docs "$out/docs" > /dev/null

set +e
timeout 20 "$build/kelvarro-sim" --seed 4294967296 < /dev/null 2> "$out/err"
status=$?
set -e
[ "$status" -eq 2 ] || { echo "FAILED: a seed beyond 32 bits gave status $status"; exit 1; }
echo "outside numbers checked"
