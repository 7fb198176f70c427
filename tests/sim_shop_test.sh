#!/usr/bin/env bash
# The shop in the headless driver, reached from the title menu's shop button: the booster bought
# with exactly its price, Argentina bought and worn in the next match, the back key on the
# confirmation, the reindeer's video on an Android model and its price on an Apple one.
set -euo pipefail
build=${1:?build dir}
out=$(mktemp -d)
trap '[ -n "${KEEP:-}" ] || rm -rf "$out"' EXIT

options() {  # DIR COINS
    mkdir -p "$1"
    printf 'language=en,coins=%s,boosts=0,brazil=true,santa=true,playerSkin=brazil,fxOn=true,shopVisited=false,username=ann,' "$2" > "$1/options.kelvarro"
}
sim() { "$build/kelvarro-sim" "$@" 2>/dev/null; }

options "$out/d1" 120
sim --docs "$out/d1" > "$out/buy.jsonl" <<'SCRIPT'
wait 5200
tap 40 40
wait 500
dump
tap 215 330
wait 450
dump
tap 568 362
wait 420
dump
wait 1100
tap 83 330
wait 450
tap 568 362
wait 420
dump
wait 1100
dump
tap 83 330
wait 450
key back
wait 450
dump
key back
dump
wait 600
key back
wait 100
dump
goto level1 mode=arcade santa=false fadeDuration=400 lang=en
wait 2000
objects
quit
SCRIPT

options "$out/d2" 0
sim --docs "$out/d2" --model SM-G991B > "$out/video.jsonl" <<'SCRIPT'
goto buy
wait 500
tap 632 58
wait 600
objects
tap 743 330
dump
ad adStart error
wait 10100
dump
wait 50000
dump
wait 5000
dump
ad adEnd
dump
quit
SCRIPT

options "$out/d3" 19
sim --docs "$out/d3" --model iPhone10,1 > "$out/apple.jsonl" <<'SCRIPT'
goto buy
wait 500
tap 83 330
wait 450
dump
tap 480 362
wait 450
tap 632 58
wait 600
dump
tap 743 330
wait 450
dump
quit
SCRIPT

python3 - "$out" <<'PY'
import json, sys
def check(cond, what):
    if not cond:
        print("FAILED:", what)
        sys.exit(1)
def lines(name):
    return [json.loads(l) for l in open(sys.argv[1] + "/" + name)]

entered, asked, skin, booster, counted, guarded, still, left, objects = lines("buy.jsonl")
check(entered["scene"] == "buy" and entered["options"]["shopVisited"] == "true",
      "the shop from the menu's button, visited")
check(entered["ads"] == ["rewardedVideo:init", "rewardedVideo:provider"], "the video service set up")
check(asked["overlays"] == ["try-to-buy"] and
      asked["state"]["try-to-buy"]["message"] == "Buy Argentina?", "the question")
o = skin["options"]
check(o["argentina"] == "true" and o["playerSkin"] == "argentina" and o["coins"] == 20,
      "Argentina bought and worn")
shop = skin["state"]["buy"]
check(shop["boxes"][1]["worn"] and not shop["boxes"][4]["worn"], "the worn marker moved")
check(booster["options"]["coins"] == 0 and booster["options"]["boosts"] == 1,
      "the booster for exactly 20 coins, saved at once")
mid = int(booster["state"]["buy"]["coinText"])
check(0 < mid < 20, "the read-out counts down (%d)" % mid)
check(counted["state"]["buy"]["coinText"] == "0" and
      counted["state"]["buy"]["boostsText"] == "Earned 1", "down to 0, one booster more")
check("spendcoins" in booster["sounds"], "the purchase sound")
check(guarded["overlays"] == [] and "denied" in guarded["sounds"] and
      not guarded["state"]["buy"]["screenLocked"], "too few coins, closed by the back key")
check(guarded["options"] == counted["options"], "nothing bought")
check(still["scene"] == "buy", "a second back key within 1000 ms does nothing")
check(left["scene"] == "menu", "a later one leaves")
images = [x.get("image") for x in objects["objects"]]
check("leg-argentina.png" in images and "leg-brazil.png" not in images, "the Argentina leg")

page, asked, ten, sixty, later, granted = lines("video.jsonl")
labels = [x.get("image") for x in page["objects"]]
check("button-video3_en.png" in labels, "the video label on Android")
check(asked["ads"] == ["rewardedVideo:init", "rewardedVideo:provider", "rewardedVideo:show"],
      "the reindeer asks for the video")
check(ten["state"]["buy"]["videoPanelShown"] and ten["state"]["buy"]["videoMessage"].startswith(
      "Hang on some more seconds"), "the panel's message after 10 s")
check(ten["ads"].count("rewardedVideo:show") == 10, "a retry every second")
check(sixty["state"]["buy"]["videoMessage"].startswith("Are you online?"), "the 60 s message")
check(later["state"]["buy"]["videoMessage"] == sixty["state"]["buy"]["videoMessage"] and
      later["state"]["buy"]["videoWaitSeconds"] == 65, "it stays after 60 s")
o = granted["options"]
check(o["reindeer"] == "true" and o["playerSkin"] == "reindeer" and o["coins"] == 0,
      "adEnd grants the reindeer")
check(not granted["state"]["buy"]["videoPanelShown"], "the panel gone")

few, page4, reindeer = lines("apple.jsonl")
check(few["state"]["try-to-buy"]["message"].startswith("Sorry") and "denied" in few["sounds"],
      "19 coins are too few for the booster")
check(page4["options"]["boosts"] == 0 and page4["options"]["coins"] == 19, "nothing changed")
check(page4["state"]["buy"]["boxes"][26]["price"] == "200" and page4["ads"] == [],
      "the reindeer costs 200 elsewhere, no video service")
check(reindeer["state"]["try-to-buy"]["price"] == 200, "through the confirmation")
PY
