#!/usr/bin/env bash
# Builds the game and starts it in a window. When the build's score service is on this machine
# and nothing answers there yet, it starts kelvarro-scores for the game's run, with its SQLite
# file in the user's data directory, so the world ranking works out of the box.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
# Playing needs neither the tests nor the benchmarks (nor their packages); a build folder that
# scripts/test.sh set up keeps them.
if [ -f build/CMakeCache.txt ]; then
  cmake -S . -B build >/dev/null
else
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELVARRO_TESTS=OFF -DKELVARRO_BENCH=OFF >/dev/null
fi
targets=(kelvarro)
grep -q '^KELVARRO_BUILD_SERVER:BOOL=OFF' build/CMakeCache.txt || targets+=(kelvarro-scores)
cmake --build build -j"$(nproc)" --target "${targets[@]}"

base=$(sed -n 's/^KELVARRO_SCORE_SERVICE_BASE:STRING=//p' build/CMakeCache.txt)
hostport=${base#http://}
hostport=${hostport%%/*}
host=${hostport%:*}
port=${hostport##*:}
[ "$port" = "$hostport" ] && port=80

held() {  # whether any program accepts connections on host:port
  { exec 3<>"/dev/tcp/$host/$port"; } 2>/dev/null || return 1
  exec 3<&-
}

answers() {  # whether a score service answers the version check on host:port
  { exec 3<>"/dev/tcp/$host/$port"; } 2>/dev/null || return 1
  printf 'GET /checkupdate.php?q=currentVersion HTTP/1.0\r\nHost: %s\r\n\r\n' "$host" >&3
  local reply
  reply=$(timeout 2 cat <&3 2>/dev/null || true)
  exec 3<&-
  [[ $reply =~ $'\r\n\r\n'[0-9]+$ ]]
}

service=""
if [[ $host == 127.* || $host == localhost ]] && ! answers && held; then
  echo "play.sh: port $port on $host is held by another program, not a score service:" >&2
  echo "  the world ranking and the name change will fail. Stop that program, or build with" >&2
  echo "  -DKELVARRO_SCORE_SERVICE_BASE=http://127.0.0.1:OTHERPORT/ to use another port." >&2
elif [[ $host == 127.* || $host == localhost ]] && [ -x build/kelvarro-scores ] && ! answers; then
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
