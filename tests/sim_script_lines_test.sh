#!/usr/bin/env bash
# The driver's script language: each malformed line stops the run with status 2 and one message
# naming the line, and the lines that say nothing (blank, comments, a CR ending) run as nothing.
set -euo pipefail
build=${1:?build dir}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

# The bad line (run after a first `wait 16`, so start-up is the current scene), then the whole
# message the driver must print for it.
cases=(
  "frobnicate 1 2|unknown command: frobnicate"
  "WAIT 16|unknown command: WAIT"
  "wait|wait takes 1 argument"
  "wait 1 2|wait takes 1 argument"
  "wait soon|wait needs milliseconds"
  "tap 1|tap takes 2 arguments"
  "move 1 2 3|move takes 2 arguments"
  "down x 5|coordinates must be numbers"
  "up 5 0x10|coordinates must be numbers"
  "key|key takes 1 argument"
  "keydown tab|unknown key: tab"
  "keyup back now|keyup takes 1 argument"
  "type|type needs a text"
  "goto|goto needs a scene"
  "goto nowhere|unknown scene: nowhere"
  "goto menu lang|parameter must be key=value: lang"
  "goto menu =en|parameter must be key=value: =en"
  "overlay|overlay needs a scene"
  "overlay nowhere|unknown scene: nowhere"
  "overlay info|overlay needs a scene beneath it: goto one first"
  "call|call needs a method"
  "call resume x|parameter must be key=value: x"
  "call kickTheBall|startup has no method kickTheBall"
  "answer|answer needs a path and a body"
  "answer-error|answer-error takes 1 argument"
  "answer-nofile a.php b.php|answer-nofile takes 1 argument"
  "ad|ad takes an event and optionally \"error\""
  "ad adEnd oops|ad takes an event and optionally \"error\""
  "ad adEnd error more|ad takes an event and optionally \"error\""
  "screen 960|screen takes 2 arguments"
  "screen wide 540|coordinates must be numbers"
  "screen 0 540|screen size out of range"
  "screen 960 16385|screen size out of range"
  "dump now|dump takes 0 arguments"
  "objects all|objects takes 0 arguments"
  "shot|shot needs a file"
  "shot $out/no/such/dir/x.png|cannot write $out/no/such/dir/x.png"
  "shot /dev/full|cannot write /dev/full"
)
for c in "${cases[@]}"; do
  line=${c%%|*}
  want="kelvarro-sim: line 2: ${c#*|}"
  set +e
  printf 'wait 16\n%s\ndump\n' "$line" |
    timeout 20 "$build/kelvarro-sim" --docs "$out/docs" > "$out/stdout" 2> "$out/err"
  status=$?
  set -e
  [ "$status" -eq 2 ] || { echo "FAILED: '$line' gave status $status"; exit 1; }
  # The driver's message closes standard error (a failed shot says why above it).
  [ "$(tail -n 1 "$out/err")" = "$want" ] || { echo "FAILED: '$line' said: $(cat "$out/err")"; exit 1; }
  [ ! -s "$out/stdout" ] || { echo "FAILED: '$line' ran on: $(cat "$out/stdout")"; exit 1; }
done

# Blank lines, comments and CR endings count in the line numbers but do nothing; `quit` ends the
# run before a bad line can.
set +e
printf '\n  \n# a comment\r\n   # an indented one\nwait 16\r\n\nbogus\n' |
  "$build/kelvarro-sim" --docs "$out/docs" > /dev/null 2> "$out/err"
status=$?
set -e
[ "$status" -eq 2 ] || { echo "FAILED: the numbered bad line gave status $status"; exit 1; }
[ "$(cat "$out/err")" = "kelvarro-sim: line 7: unknown command: bogus" ] ||
  { echo "FAILED: numbering: $(cat "$out/err")"; exit 1; }

printf 'wait 16\ndump\nquit\nbogus\ndump\n' |
  "$build/kelvarro-sim" --docs "$out/docs" > "$out/quit.jsonl"
[ "$(wc -l < "$out/quit.jsonl")" -eq 1 ] || { echo "FAILED: lines ran after quit"; exit 1; }

# A shot's file name is the rest of the line as written, blanks and all.
printf '%s\n' 'goto menu lang=en' 'wait 16' "shot $out/two  words.png" |
  "$build/kelvarro-sim" --docs "$out/docs" > /dev/null
[ -s "$out/two  words.png" ] || { echo "FAILED: the shot's file name lost its blanks"; exit 1; }
# Overlays shown where the game never shows them (the credits over the shop, the language
# selector over a match) take the keys and taps that follow without stopping the run.
for lines in 'goto buy\nwait 300\noverlay info\nwait 500\nkey back' \
             'goto level1 lang=en\nwait 300\noverlay languageselector\nwait 600\ntap 480 270\nwait 1000'; do
  set +e
  printf "$lines\ndump\n" | "$build/kelvarro-sim" --docs "$out/docs" > "$out/stdout" 2> "$out/err"
  status=$?
  set -e
  [ "$status" -eq 0 ] || { echo "FAILED: '$lines' gave status $status: $(cat "$out/err")"; exit 1; }
  [ -s "$out/stdout" ] || { echo "FAILED: '$lines' did not reach its dump"; exit 1; }
done
echo "script lines checked"
