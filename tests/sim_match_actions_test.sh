#!/usr/bin/env bash
# The driver's `call` runs the match's actions by name: a pin ball rests on its pin after 10 ms,
# a goalie walks in and stands ready, the arrows set the target band; an unknown method is a bad
# line, and so is a flag it cannot set. Level 13 throws its own ball only after the dump.
# Screenshot mode comes from the driver's match parameter.
set -euo pipefail
build=${1:?build dir}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

"$build/kelvarro-sim" --docs "$out/docs" > "$out/dump.jsonl" <<'SCRIPT'
goto level1 startLevel=13 santa=false fadeDuration=1000 lang=en
wait 1200
call throwBall type=pin
call goalieEnter entryTime=500 fromX=1090 toX=700
call setTargetArrows pattern=RRRRRRRRG
wait 1200
dump
SCRIPT
python3 - "$out/dump.jsonl" <<'PY'
import json, sys
d = json.loads(open(sys.argv[1]).read().splitlines()[-1])
m = d["state"]["level1"]
ball = m["balls"][0]
assert ball["onPin"] and abs(ball["x"] - 185) < 1 and abs(ball["y"] - 410) < 3, ball
g = m["goalie"]
assert g["exists"] and abs(g["leg"]["x"] - 700) < 2, g
assert (m["targetAreaTop"], m["targetAreaBottom"]) == (79 + 325, 79 + 385), m
assert len(m["features"]["targetAreaArrowsImgs"]) == 9
PY

set +e
printf 'goto level1 fadeDuration=1000 lang=en\ncall kickTheBall\n' |
  "$build/kelvarro-sim" --docs "$out/docs" > /dev/null 2> "$out/err"
status=$?
set -e
[ "$status" -eq 2 ] || { echo "FAILED: unknown method gave status $status"; exit 1; }
grep -qF "line 2: level1 has no method kickTheBall" "$out/err" || { echo "FAILED: $(cat "$out/err")"; exit 1; }

# A flag the match sets from scripts runs on; a name it cannot set stops the run, naming the line.
set +e
printf 'goto level1 fadeDuration=1000 lang=en\ncall setMatchFlag name=useEvilGoalie value=true\ncall setMatchFlag name=screenShotMode value=true\ndump\n' |
  "$build/kelvarro-sim" --docs "$out/docs" > "$out/flag.jsonl" 2> "$out/err"
status=$?
set -e
[ "$status" -eq 2 ] || { echo "FAILED: an unknown flag gave status $status"; exit 1; }
[ ! -s "$out/flag.jsonl" ] || { echo "FAILED: the run went on after the bad flag"; exit 1; }
grep -qxF "kelvarro-sim: line 3: setMatchFlag cannot set screenShotMode" "$out/err" || { echo "FAILED: $(cat "$out/err")"; exit 1; }

# Screenshot mode is the driver's match parameter: the score starts at 22120 and 52 more
# members walk in after the first, the last 500 + 100 x 52 ms after creation.
printf 'goto level1 startLevel=3 fadeDuration=1000 lang=en screenShotMode=true\nwait 5650\ndump\nwait 100\ndump\n' |
  "$build/kelvarro-sim" --docs "$out/shots" > "$out/shots.jsonl"
python3 - "$out/shots.jsonl" <<'PY'
import json, sys
before, after = [json.loads(l)["state"]["level1"] for l in open(sys.argv[1])]
assert before["matchFlags"]["screenShotMode"] and before["score"] == 22120, before["score"]
assert before["matchState"]["noOfGuys"] == 52, before["matchState"]["noOfGuys"]
assert after["matchState"]["noOfGuys"] == 53, after["matchState"]["noOfGuys"]
PY
echo ok
