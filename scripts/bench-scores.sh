#!/usr/bin/env bash
# Benchmarks of the score service with PLAYERS players (default 1 000 000) on loopback:
#   - own-rank requests over HTTP with 16 connections (wrk), and uploads from one connection;
#   - Redis's ZREVRANK on the same players with 16 connections (redis-benchmark), beside it;
#   - the service's own costs without HTTP (Google Benchmark: kelvarro_scores_bench).
# Not part of the tests; it takes about a minute.
set -euo pipefail
cd "$(dirname "$0")/.."
players=${1:-1000000}
seconds=${SECONDS_PER_RUN:-10}

./scripts/install-deps.sh --test
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target kelvarro-scores kelvarro-scores-seed \
  kelvarro_scores_bench >/dev/null

work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill -TERM "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}
wait_for() {  # a command that succeeds once the server is up
  for _ in $(seq 300); do "$@" >/dev/null 2>&1 && return 0; sleep 0.1; done
  echo "bench: server did not come up" >&2
  return 1
}

echo "== $(nproc) cores; load average $(cut -d' ' -f1-3 /proc/loadavg) (other work on the machine moves the numbers)"
echo "== seeding $players players"
start=$(date +%s.%N)
./build/kelvarro-scores-seed --db "$work/scores.sqlite" --players "$players" --out "$work"
echo "seeded in $(python3 -c "print(round($(date +%s.%N) - $start, 1))") s"

port=$(free_port)
./build/kelvarro-scores --db "$work/scores.sqlite" --port "$port" --limit 0 --quiet \
  2>"$work/service.log" &
pids+=($!)
wait_for python3 -c "import urllib.request; urllib.request.urlopen('http://127.0.0.1:$port/topscores.php')"
head -1 "$work/service.log"

echo
echo "== kelvarro-scores: own rank (grabrank.php), 16 connections, wrk -t4 -c16 ${seconds}s"
wrk -t4 -c16 -d"${seconds}s" --latency -s server/bench/wrk_paths.lua "http://127.0.0.1:$port" \
  -- "$work/grabrank.txt"
echo
echo "== this disk's floor: one 4 KiB write and fsync, as each upload's commit does"
python3 - "$work" <<'PY'
import os, sys, time
path = os.path.join(sys.argv[1], "fsync-probe")
fd = os.open(path, os.O_WRONLY | os.O_CREAT)
times = []
for _ in range(300):
    os.write(fd, b"x" * 4096)
    t = time.perf_counter()
    os.fsync(fd)
    times.append(time.perf_counter() - t)
os.close(fd)
os.unlink(path)
times.sort()
print("fsync median %.3f ms, p99 %.3f ms" % (times[150] * 1e3, times[296] * 1e3))
PY
echo
echo "== kelvarro-scores: upload (addscore.php, synced before it answers), 1 connection, 5s"
wrk -t1 -c1 -d5s --latency -s server/bench/wrk_paths.lua "http://127.0.0.1:$port" \
  -- "$work/addscore.txt"
kill -TERM "${pids[0]}"
wait "${pids[0]}" || true
pids=()

echo
echo "== Redis $(redis-server --version | grep -o 'v=[0-9.]*'): ZREVRANK on the same players," \
  "16 connections, redis-benchmark --threads 4"
rport=$(free_port)
redis-server --port "$rport" --bind 127.0.0.1 --save '' --appendonly no >"$work/redis.log" 2>&1 &
pids+=($!)
wait_for redis-cli -p "$rport" ping
redis-cli -p "$rport" --pipe <"$work/redis.txt" | tail -1
redis-benchmark -p "$rport" -c 16 --threads 4 -n 2000000 -r "$players" --csv \
  ZREVRANK board 'p:__rand_int__' | tr -d '"' | column -t -s,
redis-cli -p "$rport" shutdown nosave >/dev/null 2>&1 || true
wait "${pids[0]}" 2>/dev/null || true
pids=()

# --- The HTTP front: many and slow clients, and own rank against ZREVRANK on the same two cores.
# The service (and Redis) run on cores 0 and 1, the load tools on the others, so the figures
# compare servers rather than how well each shares a core with its client.
if [ "$(nproc)" -ge 4 ]; then
  on_server=(taskset -c 0,1)
  on_load=(taskset -c "2-$(($(nproc) - 1))")
else
  on_server=()
  on_load=()
fi
front_rps=()
redis_rps=()
echo
echo "== front: kelvarro-scores on ${on_server[*]:-every core}, load on ${on_load[*]:-the same cores}"
for cap in 128 2000; do
  port=$(free_port)
  "${on_server[@]}" ./build/kelvarro-scores --db "$work/scores.sqlite" --port "$port" --limit 0 \
    --quiet --per-address "$cap" 2>"$work/front.log" &
  front_pid=$!
  pids+=($front_pid)
  wait_for python3 -c "import urllib.request; urllib.request.urlopen('http://127.0.0.1:$port/topscores.php')"
  if [ "$cap" = 128 ]; then
    for c in 16 128; do
      echo "-- own rank (grabrank.php), $c connections, wrk -t4 -c$c ${seconds}s"
      out=$("${on_load[@]}" wrk -t4 -c"$c" -d"${seconds}s" --latency -s server/bench/wrk_paths.lua \
        "http://127.0.0.1:$port" -- "$work/grabrank.txt")
      echo "$out" | grep -E "Latency|50%|99%|Requests/sec"
      front_rps+=("$(echo "$out" | awk '/Requests\/sec/ {print $2}')")
    done
  fi
  # 1,000 slow connections (a request line, then a header line a second, never ending), from
  # one address and from a thousand; normal requests come from 127.0.0.1 meanwhile. With the
  # default cap of 128 a single address holds only 128 of them; at 2000 it holds them all.
  for spread in "" --spread; do
    from="from one address"
    [ -n "$spread" ] && from="over 1000 addresses"
    echo "-- own rank, 16 connections, beside 1000 slow connections $from (--per-address $cap)"
    "${on_load[@]}" python3 server/bench/slow_clients.py "$port" 1000 $((seconds + 3)) $spread &
    slow_pid=$!
    sleep 2
    "${on_load[@]}" wrk -t4 -c16 -d"${seconds}s" --latency -s server/bench/wrk_paths.lua \
      "http://127.0.0.1:$port" -- "$work/grabrank.txt" | grep -E "^ +(50|99)%|Requests/sec"
    wait "$slow_pid"
  done
  python3 -c "import urllib.request; print(urllib.request.urlopen('http://127.0.0.1:$port/metrics').read().decode())" |
    grep -E "^kelvarro_scores_(refused|deadline)"
  # The stop, with 1000 slow connections attached and keeping on.
  "${on_load[@]}" python3 server/bench/slow_clients.py "$port" 1000 8 --spread >/dev/null &
  slow_pid=$!
  sleep 2
  start=$(date +%s.%N)
  kill -TERM "$front_pid"
  wait "$front_pid" || true
  echo "SIGTERM to exit with 1000 slow connections attached: $(python3 -c "print(round($(date +%s.%N) - $start, 2))") s"
  wait "$slow_pid" 2>/dev/null || true
  pids=()
done
rport=$(free_port)
"${on_server[@]}" redis-server --port "$rport" --bind 127.0.0.1 --save '' --appendonly no \
  >"$work/redis-front.log" 2>&1 &
pids+=($!)
wait_for redis-cli -p "$rport" ping
redis-cli -p "$rport" --pipe <"$work/redis.txt" | tail -1
for c in 16 128; do
  redis_rps+=("$("${on_load[@]}" redis-benchmark -p "$rport" -c "$c" --threads 4 -n 2000000 \
    -r "$players" --csv ZREVRANK board 'p:__rand_int__' | tail -1 | cut -d, -f2 | tr -d '"')")
done
redis-cli -p "$rport" shutdown nosave >/dev/null 2>&1 || true
wait "${pids[0]}" 2>/dev/null || true
pids=()
echo "-- own rank per second on the same cores: kelvarro-scores (HTTP, wrk) beside Redis ZREVRANK"
printf "%-12s %18s %18s %8s\n" connections kelvarro-scores "Redis ZREVRANK" ratio
for i in 0 1; do
  printf "%-12s %18s %18s %8s\n" "$([ $i = 0 ] && echo 16 || echo 128)" "${front_rps[$i]}" \
    "${redis_rps[$i]}" "$(python3 -c "print('%.2fx' % (${front_rps[$i]} / ${redis_rps[$i]}))")"
done
# --- end of the HTTP front's part

pg_bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1)
if [ -n "$pg_bin" ] && [ -x "$pg_bin/initdb" ]; then
  echo
  echo "== PostgreSQL: two kelvarro-scores processes on one database of the same players"
  pg=$work/pg
  mkdir -p "$pg"
  as_pg=()
  if [ "$(id -u)" -eq 0 ]; then  # the server will not run as root
    chown postgres "$pg" "$work" 2>/dev/null || chown nobody "$pg" "$work"
    as_pg=(runuser -u "$(stat -c %U "$pg")" --)
  fi
  pgport=$(free_port)
  (cd /tmp && "${as_pg[@]}" "$pg_bin/initdb" -D "$pg/data" -A trust -U kelvarro --no-sync >/dev/null)
  (cd /tmp && "${as_pg[@]}" "$pg_bin/pg_ctl" -D "$pg/data" -w -l "$pg/log" \
    -o "-c listen_addresses=127.0.0.1 -p $pgport -k $pg -c max_connections=100" start >/dev/null)
  stop_pg() { (cd /tmp && "${as_pg[@]}" "$pg_bin/pg_ctl" -D "$pg/data" -m fast stop >/dev/null 2>&1) || true; }
  url="postgresql://kelvarro@127.0.0.1:$pgport/postgres"
  ./build/kelvarro-scores-seed --db "$url" --players "$players" --out "$work"
  psql -q "$url" -c "\copy players (name, password_salt, password_hash, best, level, uploads, version) FROM '$work/players.tsv'"
  psql -q "$url" -c "ANALYZE players"
  ports=()
  for _ in 1 2; do
    p=$(free_port)
    ./build/kelvarro-scores --db "$url" --port "$p" --limit 0 --quiet 2>>"$work/pg-service.log" &
    pids+=($!)
    ports+=("$p")
    wait_for python3 -c "import urllib.request; urllib.request.urlopen('http://127.0.0.1:$p/topscores.php')"
  done
  echo "-- own rank on the first process, 16 connections, wrk -t4 -c16 ${seconds}s"
  wrk -t4 -c16 -d"${seconds}s" --latency -s server/bench/wrk_paths.lua \
    "http://127.0.0.1:${ports[0]}" -- "$work/grabrank.txt" | grep -E "Latency|50%|99%|Requests/sec"
  echo "-- upload on the second process, 1 connection, 5s"
  wrk -t1 -c1 -d5s --latency -s server/bench/wrk_paths.lua "http://127.0.0.1:${ports[1]}" \
    -- "$work/addscore.txt" | grep -E "Latency|50%|99%|Requests/sec"
  for p in "${pids[@]}"; do kill -TERM "$p"; wait "$p" || true; done
  pids=()
  stop_pg
fi

echo
echo "== inside the service, without HTTP (Google Benchmark)"
TMPDIR=$work ./build/server/kelvarro_scores_bench --benchmark_min_time=1 2>/dev/null
