#!/usr/bin/env bash
# Replays a first run in the headless driver: the chooser, a tap on the German flag, the preload
# read-out and the hand-over to the title menu, and checks the options file it leaves.
set -euo pipefail
build=${1:?build dir}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

"$build/kelvarro-sim" --docs "$out/docs" > "$out/dump.jsonl" <<'SCRIPT'
dump
tap 480 335
# the preload starts 100 ms after the flag was touched
wait 100
dump
wait 100
dump
wait 3300
dump
wait 966
dump
wait 16
dump
quit
SCRIPT

python3 - "$out/dump.jsonl" <<'PY'
import json, sys
lines = [json.loads(l) for l in open(sys.argv[1])]
first, begun, step1, last, before, menu = lines
def check(cond, what):
    if not cond:
        print("FAILED:", what)
        sys.exit(1)
check(first["state"]["startup"]["phase"] == "chooser", "chooser shown on a first run")
t0 = begun["state"]["startup"]["preloadStart"]
check(t0 is not None and begun["state"]["startup"]["language"] == "de", "preload started in German")
check(step1["state"]["startup"]["progress"] == "Lade 3%", "Lade 3%% after 100 ms: %r" % step1["state"]["startup"].get("progress"))
check(last["state"]["startup"]["progress"] == "Lade 100%", "Lade 100%% at the last step")
check(before["scene"] == "startup", "still start-up just before 4400 ms")
check(menu["scene"] == "menu", "menu at 4400 ms after the preload began")
opts = menu["options"]
check(opts["language"] == "de" and opts["updateChecked"] == "false", "language and updateChecked saved")
check(opts["playerSkin"] == "brazil" and opts["coins"] == 0 and opts["username"] == "*none", "default record")
PY

# A bad line stops the driver with status 2 and names the line.
set +e
printf 'wait 10\nfly 1 2\n' | "$build/kelvarro-sim" --docs "$out/docs2" 2> "$out/err" > /dev/null
status=$?
set -e
[ "$status" -eq 2 ] || { echo "FAILED: bad line gave status $status"; exit 1; }
grep -q "line 2" "$out/err" || { echo "FAILED: bad line not named: $(cat "$out/err")"; exit 1; }
echo "first run replayed"
