#!/usr/bin/env bash
# The name and world ranking overlays in the headless driver against a real kelvarro-scores on
# loopback: a new player registers from the menu and renames himself, another is told the name
# is taken, a nameless player at the end of a match names himself and goes on to the game-over
# upload, the ranking opens around rank 11 with the own row sixth, and with the service down the
# match's name overlay offers cancel after its failure and the game-over overlay skips the upload.
set -euo pipefail
build=${1:?build dir}
source "$(dirname "$0")/scores_service.bash"
start_scores_service "$build"
settings="$build/generated/build_settings.h"
salt=$(sed -n 's/.*requestSalt = "\(.*\)";/\1/p' "$settings")
password=$(sed -n 's/.*defaultPassword = "\(.*\)";/\1/p' "$settings")

# Twenty other players: P1 to P10 above 5000 points, P11 to P20 below.
python3 - "$url" "$salt" "$password" <<'PY'
import hashlib, sys, urllib.request
url, salt, password = sys.argv[1:]
for i in range(1, 21):
    name, score = "P%d" % i, (6000 - i * 10 if i <= 10 else 4000 - i * 10)
    sig = hashlib.md5((name + str(score) + salt).encode()).hexdigest()
    q = ("name=%s&deviceid=1&password=%s&score=%d&level=3&goalsshot=4&levelscompleted=2"
         "&headskin=brazil&legskin=brazil&appversionstring=1&architectureInfo=x&model=m"
         "&platformname=p&uploads=1&hash=%s" % (name, password, score, sig))
    body = urllib.request.urlopen(url + "addscore.php?" + q).read().decode()
    assert body.isdigit(), body
PY

# Keys of the on-screen keyboard and the overlay's buttons.
kb_ok="tap 838 510"
name_ok_menu="tap 550 380"
name_ok_match="tap 480 380"
name_cancel="tap 410 380"

sim() {  # docs [sim args...] ; the script comes on stdin
  local docs=$1
  shift
  mkdir -p "$docs"
  "$build/kelvarro-sim" --docs "$docs" "$@"
}

# Ann registers from the menu (its gear, then the name button), then renames herself.
{
  echo "goto menu"
  echo "wait 500"
  echo "tap 920 40"
  echo "wait 800"
  echo "tap 920 100"
  echo "wait 1500"
  echo "type Ann"
  echo "$kb_ok"
  echo "$name_ok_menu"
  echo "wait 1500"
  echo "dump"
  echo "overlay name callingFunction=menu"
  echo "wait 1000"
  echo "type  Lee"
  echo "$kb_ok"
  echo "$name_ok_menu"
  echo "wait 1500"
  echo "dump"
  echo "quit"
} | sim "$out/ann" --service "$url" >"$out/ann.jsonl"

# Bob asks for Ann's name.
{
  echo "goto menu"
  echo "overlay name callingFunction=menu"
  echo "wait 1000"
  echo "type Ann Lee"
  echo "$kb_ok"
  echo "$name_ok_menu"
  echo "wait 500"
  echo "dump"
  echo "quit"
} | sim "$out/bob" --service "$url" >"$out/bob.jsonl"

# Kay, nameless, at the end of a match: the name, then the game-over overlay with its upload,
# then the ranking through the world-rank button.
{
  echo "goto level1 mode=arcade santa=false fadeDuration=1000 lang=en"
  echo "wait 1100"
  echo "overlay name callingFunction=level1"
  echo "wait 1000"
  echo "dump"
  echo "type Kay"
  echo "$kb_ok"
  echo "$name_ok_match"
  echo "wait 1500"
  echo "dump"
  echo "quit"
} | sim "$out/kay" --service "$url" >"$out/kay.jsonl"
{
  echo "goto level1 mode=arcade santa=false fadeDuration=1000 lang=en"
  echo "wait 1100"
  echo "overlay gameover paramScore=5000 paramBalls=12 paramLevel=4 paramGoals=11 paramCoins=2 paramBoosts=0 paramLevelsCompleted=3 paramFinal=false"
  echo "wait 1500"
  echo "dump"
  echo "overlay worldscore callingFunction=level1 paramLastSavedWorldRank=-1"
  echo "wait 1500"
  echo "dump"
  echo "objects"
  echo "quit"
} | sim "$out/kay" --service "$url" >"$out/kayrank.jsonl"

# Dee, nameless, with the service down.
closed=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
{
  echo "goto level1 mode=arcade santa=false fadeDuration=1000 lang=en"
  echo "wait 1100"
  echo "overlay name callingFunction=level1"
  echo "wait 1000"
  echo "dump"
  echo "type Dee"
  echo "$kb_ok"
  echo "$name_ok_match"
  echo "wait 1000"
  echo "dump"
  echo "$name_cancel"
  echo "wait 1500"
  echo "dump"
  echo "quit"
} | sim "$out/dee" --service "http://127.0.0.1:$closed/" >"$out/dee.jsonl"

python3 - "$out" <<'PY'
import json, os, sys
out = sys.argv[1]
def run(name):
    return [json.loads(l) for l in open(os.path.join(out, name + ".jsonl"))]
def check(cond, what):
    if not cond:
        print("FAILED:", what)
        sys.exit(1)

first, renamed = run("ann")
check(first["overlays"] == [] and first["options"]["username"] == "Ann",
      "Ann registered from the menu: %r %r" % (first["overlays"], first["options"]["username"]))
check(any("changeusername.php?nameold=&namenew=Ann&passwordnew=" in r for r in first["requests"]),
      "a first registration: %r" % first["requests"])
check(renamed["options"]["username"] == "Ann Lee", "renamed: %r" % renamed["options"]["username"])
check(any("nameold=Ann&namenew=Ann%20Lee&passwordold=" in r for r in renamed["requests"]),
      "a rename: %r" % renamed["requests"])

(bob,) = run("bob")
n = bob["state"]["name"]
check(n["error"] == "eNameInUse" and bob["options"]["username"] == "*none", "Bob: %r" % n)

kay = run("kay")
check(kay[0]["state"]["name"]["cancelShown"] is False, "from the match, no cancel at first")
check(kay[1]["overlays"] == ["gameover"] and kay[1]["options"]["username"] == "Kay",
      "Kay named and on to the game-over overlay: %r" % kay[1]["overlays"])
over, ranking, objects = run("kayrank")
g = over["state"]["gameover"]
check(g["rankButton"] == "ranked" and g["rankText"] == "11", "Kay uploaded, rank 11: %r" % g)
w = ranking["state"]["worldscore"]
check(w["ownRank"] == 11 and w["pageFrom"] == 6 and w["pageTo"] == 15, "the page 6 to 15: %r" % w)
check([r["rank"] for r in w["list"]] == list(range(6, 16)), "ranks 6 to 15: %r" % w["list"])
check(w["list"][5]["name"] == "Kay" and w["list"][5]["own"], "Kay sixth: %r" % w["list"][5])
check(w["pageUp"] and w["pageDown"], "both arrows: %r" % w)
check(any("sourroundingranks.php?from=6&to=15&" in r for r in ranking["requests"]), "the page asked for")
kay_texts = [o for o in objects["objects"] if o.get("text") == "Kay"]
check(len(kay_texts) == 1, "Kay's row drawn once")

before, failed, after = run("dee")
check(before["state"]["name"]["cancelShown"] is False, "Dee: no cancel before the failure")
n = failed["state"]["name"]
check(n["error"] == "eNoConnection" and n["cancelShown"], "Dee: cancel after the failure: %r" % n)
check(after["overlays"] == ["gameover"], "Dee: cancel leads on: %r" % after["overlays"])
g = after["state"]["gameover"]
check(g["rankButton"] == "skipped" and after["options"]["username"] == "*none",
      "Dee: still nameless, the upload skipped: %r" % g)
check(not any("addscore.php" in r for r in after["requests"]), "Dee: no upload sent")
PY
echo "names and ranking against the service replayed"
