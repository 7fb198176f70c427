#!/usr/bin/env bash
# A new player's way through the hub in the headless driver: the first-run language, the menu,
# a match from the play button through the loading scene, the pause with the sound switched off
# and two retries (the second one with an interstitial), back to the menu, the level grid once a
# level above 1 is reached, and the language changed from the dialect to English.
set -euo pipefail
build=${1:?build dir}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
docs="$out/docs"

sim() { "$build/kelvarro-sim" --docs "$docs" "$@"; }

# First run: dialect, then the play button and two retries from the pause.
sim > "$out/walk1.jsonl" <<'SCRIPT'
tap 480 440
wait 5200
dump
tap 485 425
wait 1200
dump
wait 2100
dump
tap 930 30
wait 50
tap 438 302
tap 523 302
tap 523 302
wait 1500
dump
tap 930 30
wait 50
tap 523 302
tap 523 302
wait 1500
dump
# the interstitial holds the match 500 ms longer
wait 1000
tap 930 30
wait 50
tap 608 302
tap 608 302
wait 1500
dump
quit
SCRIPT

# A later run that has reached level 3: the grid, level 2, back, and the language changed.
python3 - "$docs/options.kelvarro" <<'PY'
import sys
p = sys.argv[1]
s = open(p).read().replace("maxLevel=0,", "maxLevel=3,")
open(p, "w").write(s)
PY
sim > "$out/walk2.jsonl" <<'SCRIPT'
wait 5200
tap 485 425
wait 1300
dump
tap 159 121
wait 3300
dump
tap 930 30
wait 50
tap 608 302
tap 608 302
wait 1500
tap 920 40
wait 350
tap 920 220
wait 1000
tap 480 140
wait 1500
dump
objects
quit
SCRIPT

python3 - "$out/walk1.jsonl" "$out/walk2.jsonl" <<'PY'
import json, sys
def check(cond, what):
    if not cond:
        print("FAILED:", what)
        sys.exit(1)
menu, leaving, match, retried, retried2, back = [json.loads(l) for l in open(sys.argv[1])]
check(menu["scene"] == "menu" and menu["state"]["menu"]["lang"] == "vie", "the menu in dialect")
check(menu["music"] == "title", "the title music plays")
check(leaving["scene"] == "start_level1", "the loading scene after the exit animation")
check(match["scene"] == "level1" and match["state"]["level1"]["levelNo"] == 1, "level 1")
check(retried["options"]["fxOn"] == "false", "the pause's sound switch is saved")
check(retried["scene"] == "level1" and "interstitial:show" not in retried["ads"], "first retry")
check(retried["state"]["level1"]["fxOn"] == "false", "the new match reads the switch")
check("interstitial:show" in retried2["ads"], "the second retry shows an interstitial")
check(back["scene"] == "menu" and back["overlays"] == [], "back at the menu")

grid, level2, changed, objects = [json.loads(l) for l in open(sys.argv[2])]
check(grid["state"]["menu"]["levelGridShown"] and grid["state"]["menu"]["gridActive"] == 3,
      "the grid with three levels")
check(level2["scene"] == "level1" and level2["state"]["level1"]["levelNo"] == 2, "level 2")
check(changed["options"]["language"] == "en" and changed["state"]["menu"]["lang"] == "en",
      "English chosen")
images = [o.get("image") for o in objects["objects"]]
check("title-guy.png" in images and "title-guy-austria.png" not in images, "the striker swapped")
check("button-play.png" in images and "button-play-austria.png" not in images,
      "the play button swapped")
check("title-name_vie.png" not in images, "the dialect line is gone")
PY
