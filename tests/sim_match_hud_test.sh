#!/usr/bin/env bash
# The match's heads-up band through the headless driver, in each language: "Level 65" on one line
# inside the band, "Level " with the infinity sign at 66, and after `screen 1200 540` the band
# across the new visible width with the pause sign still answering a tap where it is drawn.
set -euo pipefail
build=${1:?build dir}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

# The chooser's flags, top to bottom: English, German, dialect.
for flag in "en 230" "de 335" "vie 440"; do
  set -- $flag
  "$build/kelvarro-sim" --docs "$out/docs-$1" > "$out/$1.jsonl" <<SCRIPT
tap 480 $2
wait 200
goto level1 startLevel=65 fadeDuration=1000
wait 1200
objects
goto level1 startLevel=66 fadeDuration=1000
wait 1200
objects
screen 1200 540
wait 50
objects
tap 930 30
wait 50
dump
quit
SCRIPT
done

python3 - "$out" <<'PY'
import json, sys
words = {"en": ("Level", "Score"), "de": ("Level", "Punkte"), "vie": ("Level", "Punktä")}
def check(cond, what):
    if not cond:
        print("FAILED:", what)
        sys.exit(1)
for lang, (word, score) in words.items():
    at65, at66, wide, dump = [json.loads(l) for l in open("%s/%s.jsonl" % (sys.argv[1], lang))]
    def text(objs, content):
        found = [o for o in objs["objects"] if o["kind"] == "text" and o.get("text") == content]
        check(found, "%s: text %r shown" % (lang, content))
        return found[0]
    def band(objs):
        found = [o for o in objs["objects"] if o["kind"] == "rect" and o["h"] == 60 and o["alpha"] < 0.5]
        check(found, "%s: the HUD band" % lang)
        return found[0]
    text(at65, score + " 0")
    level, b = text(at65, word + " 65"), band(at65)
    check(level["h"] < 60, "%s: %r is one line high (%r)" % (lang, level["text"], level["h"]))
    check(b["y"] - 30 <= level["y"] - level["h"] / 2 and level["y"] + level["h"] / 2 <= b["y"] + 30,
          "%s: the level read-out stays inside the band" % lang)
    text(at66, word + " ")
    sign = text(at66, "8")
    check(sign["rotation"] == 90 and sign["alpha"] == 1, "%s: the infinity sign at 66" % lang)
    b = band(wide)
    check(b["x"] - b["w"] / 2 == -120 and b["x"] + b["w"] / 2 == 1080 and b["y"] == 30,
          "%s: the band spans the 1200-wide screen: %r" % (lang, b))
    check(dump["state"]["level1"]["isPaused"] and dump["overlays"] == ["pause"],
          "%s: a tap on the pause sign pauses after the resize" % lang)
print("sim match hud: 3 languages passed")
PY
