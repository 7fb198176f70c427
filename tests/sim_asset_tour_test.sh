#!/usr/bin/env bash
# Tours every screen that exists in every language and with every skin, and fails on any
# "missing asset" the game reports.
set -euo pipefail
build=${1:?build dir}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

skins="argentina austria belgium brazil colombia croatia england france germany italy japan
mexico netherlands poland portugal russia southkorea spain sweden switzerland usa rabbit chicken
sheep panda reindeer santa"

tour() {  # lang skin
  local docs="$out/docs-$1-$2"
  mkdir -p "$docs"
  printf 'language=%s,playerSkin=%s,boosts=2,fxOn=true,' "$1" "$2" > "$docs/options.kelvarro"
  local santa=false
  case $2 in santa|reindeer) santa=true ;; esac
  "$build/kelvarro-sim" --docs "$docs" > /dev/null 2>> "$out/err" <<SCRIPT
wait 4700
tap 480 270
wait 2600
down 500 300
wait 300
up 500 300
wait 200
key back
wait 100
shot $out/shot.png
quit
SCRIPT
}

# A first run, with the chooser.
printf 'wait 100\ntap 480 335\nwait 200\nquit\n' | "$build/kelvarro-sim" > /dev/null 2>> "$out/err"
for lang in en de vie; do tour "$lang" brazil; done
for skin in $skins; do tour en "$skin"; done

if grep -q "missing asset" "$out/err"; then
  echo "FAILED: the tour asked for assets that are not there:"
  grep "missing asset" "$out/err" | sort | uniq -c
  exit 1
fi
echo "tour complete without missing assets"
