#!/usr/bin/env bash
# Builds the game and starts it in a window. When the build's score service is on this machine
# and nothing answers there yet, it starts kelvarro-scores for the game's run, with its SQLite
# file in the user's data directory, so the world ranking works out of the box.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target kelvarro kelvarro-scores

base=$(sed -n 's/^KELVARRO_SCORE_SERVICE_BASE:STRING=//p' build/CMakeCache.txt)
hostport=${base#http://}
hostport=${hostport%%/*}
host=${hostport%:*}
port=${hostport##*:}
[ "$port" = "$hostport" ] && port=80

answers() {  # whether a score service answers the version check on host:port
  { exec 3<>"/dev/tcp/$host/$port"; } 2>/dev/null || return 1
  printf 'GET /checkupdate.php?q=currentVersion HTTP/1.0\r\nHost: %s\r\n\r\n' "$host" >&3
  local reply
  reply=$(timeout 2 cat <&3 2>/dev/null || true)
  exec 3<&-
  [[ $reply =~ $'\r\n\r\n'[0-9]+$ ]]
}

service=""
if [[ $host == 127.* || $host == localhost ]] && ! answers; then
  data=${XDG_DATA_HOME:-$HOME/.local/share}/Brightfen/Kelvarro
  mkdir -p "$data"
  ./build/kelvarro-scores --bind "$host" --port "$port" >>"$data/kelvarro-scores.log" 2>&1 &
  service=$!
  trap 'kill -TERM "$service" 2>/dev/null; wait "$service" 2>/dev/null || true' EXIT
  for _ in $(seq 50); do
    answers && break
    kill -0 "$service" 2>/dev/null || { echo "kelvarro-scores did not start: see $data/kelvarro-scores.log" >&2; service=""; break; }
    sleep 0.1
  done
fi

if [ -n "$service" ]; then
  ./build/kelvarro "$@"
else
  exec ./build/kelvarro "$@"
fi
