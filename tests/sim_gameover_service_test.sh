#!/usr/bin/env bash
# The game-over overlay in the headless driver against a real kelvarro-scores on loopback: first
# uploads answer ranks, a better match moves the rank up and cycles its change over the up face,
# an unreachable service gets one automatic retry and then the retry face, and bad or empty
# answers end in the retry face too.
set -euo pipefail
build=${1:?build dir}
source "$(dirname "$0")/scores_service.bash"
start_scores_service "$build"

# One finished match of a player: the options file, then the overlay as the match shows it.
match() {  # name docs score [sim args...] ; the script's last lines come on stdin
  local name=$1 docs=$2 score=$3
  shift 3
  mkdir -p "$docs"
  if [ ! -f "$docs/options.kelvarro" ]; then
    printf 'username=%s,password=e4a91f07b3c58d26f0b7e13a9c54d820,lastSavedWorldRank=-1,uploads=0,coins=0,maxLevel=1,language=en,fxOn=true,playerSkin=brazil,' \
      "$name" >"$docs/options.kelvarro"
  fi
  {
    echo "goto level1 mode=arcade santa=false fadeDuration=1000 lang=en"
    echo "wait 1100"
    cat
    echo "overlay gameover paramScore=$score paramBalls=12 paramLevel=4 paramGoals=11 paramCoins=2 paramBoosts=0 paramLevelsCompleted=3 paramFinal=false"
    echo "wait 1000"
    echo "dump"
    echo "wait 2600"
    echo "dump"
    echo "objects"
    echo "quit"
  } | "$build/kelvarro-sim" --docs "$docs" "$@"
}

for player in "Bob 5000" "Cy 3000"; do
  set -- $player
  match "$1" "$out/$1" "$2" --service "$url" </dev/null >"$out/$1.jsonl"
done
match Ann "$out/ann" 1000 --service "$url" </dev/null >"$out/ann1.jsonl"
match Ann "$out/ann" 4000 --service "$url" </dev/null >"$out/ann2.jsonl"
closed=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
match Dee "$out/dee" 800 --service "http://127.0.0.1:$closed/" </dev/null >"$out/offline.jsonl"
echo "answer addscore.php rank seven" | match Eve "$out/eve" 800 >"$out/bad.jsonl"
echo "answer addscore.php" | match Fay "$out/fay" 800 >"$out/empty.jsonl"

python3 - "$out" "$url" "$closed" <<'PY'
import json, os, sys
out, url, closed = sys.argv[1], sys.argv[2], sys.argv[3]
def run(name):
    lines = [json.loads(l) for l in open(os.path.join(out, name + ".jsonl"))]
    return lines[0], lines[1], lines[2]["objects"]
def check(cond, what):
    if not cond:
        print("FAILED:", what)
        sys.exit(1)
def shows(objects, image):
    return any(o.get("image") == image for o in objects)

for name, rank in (("Bob", "1"), ("Cy", "2")):
    first, later, _ = run(name)
    g = first["state"]["gameover"]
    check(g["rankButton"] == "ranked" and g["rankText"] == rank, "%s ranked %s: %r" % (name, rank, g))

first, later, objects = run("ann1")
g = first["state"]["gameover"]
check(g["rankText"] == "3" and g["changeText"] is None, "a first rank ever shows steadily: %r" % g)
check("crowdCheerVeryFew" in first["sounds"], "the first rank ever gets crowdCheerVeryFew")
check(shows(objects, "button-worldrank-2_en.png"), "the rank face stays")
check(first["options"]["lastSavedWorldRank"] == 3 and first["options"]["uploads"] == 1, "rank recorded")

first, later, objects = run("ann2")
g = first["state"]["gameover"]
check(g["previousWorldRank"] == 3 and g["rankText"] == "2", "the better match moves up: %r" % g)
check("crowdCheerALot" in first["sounds"], "moving up gets crowdCheerALot")
g = later["state"]["gameover"]
check(g["changeText"] == "+1", "the change over the up face: %r" % g)
check(shows(objects, "button-worldrank-3u_en.png") and not shows(objects, "button-worldrank-2_en.png"),
      "the cycle shows the up face")
opts = later["options"]
check(opts["uploads"] == 2 and opts["lastSavedWorldRank"] == 2 and opts["HSscore"] == 4000
      and opts["totalNoOfGames"] == 2 and opts["maxLevel"] == 4 and opts["coins"] == 4,
      "the record after two matches: %r" % opts)
check(len(first["requests"]) == 1 and "uploads=2&" in first["requests"][0], "one upload, counted on")
check(first["requests"][0].startswith(url.rstrip("/") + "/addscore.php?"),
      "the address actually asked: %r" % first["requests"])

first, later, objects = run("offline")
check(first["state"]["gameover"]["uploadBusy"], "offline: the retry is pending at 1000 ms")
g = later["state"]["gameover"]
check(g["rankButton"] == "retry" and g["uploadAttempts"] == 2, "offline: one retry, then the retry face: %r" % g)
check(len(first["requests"]) + len(later["requests"]) == 2, "offline: two requests in all")
check(all(r.startswith("http://127.0.0.1:%s/addscore.php?" % closed)
          for r in first["requests"] + later["requests"]), "offline: the address asked")
check("denied" in later["sounds"], "offline: denied")
check(shows(objects, "button-worldrank-ttr_en.png"), "offline: the retry face shows")
check(later["options"]["totalNoOfGames"] == 1 and later["options"]["coins"] == 2,
      "offline: the match is recorded all the same")

for name in ("bad", "empty"):
    first, later, objects = run(name)
    g = first["state"]["gameover"]
    check(g["rankButton"] == "retry" and shows(objects, "button-worldrank-ttr_en.png"),
          "%s answer: the retry face: %r" % (name, g))
    check(later["options"]["lastSavedWorldRank"] == -1, "%s answer: nothing saved" % name)
PY
# An overlay needs a screen beneath it that answers its calls: before a goto the line is an error.
set +e
printf 'overlay gameover paramScore=5\n' | "$build/kelvarro-sim" --docs "$out/none" 2>"$out/err" >/dev/null
status=$?
set -e
[ "$status" -eq 2 ] || { echo "FAILED: overlay before goto gave status $status"; exit 1; }
grep -q "line 1" "$out/err" || { echo "FAILED: overlay line not named: $(cat "$out/err")"; exit 1; }
echo "game-over uploads against the service replayed"
