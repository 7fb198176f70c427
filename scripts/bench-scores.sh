#!/usr/bin/env bash
# Benchmarks of the score service with PLAYERS players (default 1 000 000) on loopback:
#   - own-rank requests over HTTP with 16 connections (wrk), and uploads from one connection;
#   - Redis's ZREVRANK on the same players with 16 connections (redis-benchmark), beside it;
#   - the rank index beside Redis's sorted set: memory a player, start-up against Redis loading
#     its snapshot, at PLAYERS and at LARGE_PLAYERS;
#   - the service's own costs without HTTP (Google Benchmark: kelvarro_scores_bench), the index
#     alone from 10 thousand to 10 million players among them.
# Not part of the tests; it takes a few minutes (LARGE_PLAYERS=0 saves most of them).
set -euo pipefail
cd "$(dirname "$0")/.."
players=${1:-1000000}
seconds=${SECONDS_PER_RUN:-10}

./scripts/install-deps.sh --test
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(( $(nproc) < 4 ? $(nproc) : 4 ))" --target kelvarro-scores kelvarro-scores-seed \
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
# The service (and Redis) run on cores 0 and 1, the load tools on 2 and 3, so the figures
# compare servers rather than how well each shares a core with its client, and other work on a
# larger machine keeps to its other cores.
if [ "$(nproc)" -ge 4 ]; then
  on_server=(taskset -c 0,1)
  on_load=(taskset -c 2,3)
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

# --- durable uploads at 16 connections: group commit on SQLite against Redis's AOF -----------
# Both servers stay up and take turns, twice; the better run of each is compared, so a moment of
# other work on the machine does not decide the ratio.
wrk_rps() { grep -o 'Requests/sec: *[0-9.]*' | grep -o '[0-9.]*$'; }
# One turn of durable uploads on the service at PORT: prints wrk's figures under the LABEL and
# appends its rate to the array named RUNS.
durable_turn() {  # port label runs
  local -n runs=$3
  "${on_load[@]}" wrk -t4 -c16 -d"${seconds}s" --latency -s server/bench/wrk_paths.lua \
    "http://127.0.0.1:$1" -- "$work/addscore.txt" >"$work/wrk-durable.txt"
  echo "-- kelvarro-scores, $2"
  grep -E "Latency|50%|99%|Requests/sec|Non-2xx" "$work/wrk-durable.txt"
  runs+=("$(wrk_rps <"$work/wrk-durable.txt")")
}
ratio() { python3 -c "print('%.2f' % ($1 / $2))"; }
best() { python3 -c "import sys; print(max(float(x) for x in sys.argv[1:]))" "$@"; }
echo
echo "== durable uploads, 16 connections: kelvarro-scores on SQLite (group commit) against Redis" \
  "with appendfsync always, taking turns twice; both on ${on_server[*]:-every core}, load on" \
  "${on_load[*]:-the same cores}"
port=$(free_port)
"${on_server[@]}" ./build/kelvarro-scores --db "$work/scores.sqlite" --port "$port" --limit 0 --quiet \
  2>"$work/service-durable.log" &
pids+=($!)
wait_for python3 -c "import urllib.request; urllib.request.urlopen('http://127.0.0.1:$port/topscores.php')"
mkdir -p "$work/aof"
rport=$(free_port)
"${on_server[@]}" redis-server --port "$rport" --bind 127.0.0.1 --save '' --appendonly yes \
  --appendfsync always \
  --dir "$work/aof" >"$work/redis-aof.log" 2>&1 &
pids+=($!)
wait_for redis-cli -p "$rport" ping
sqlite_runs=() redis_runs=()
for turn in 1 2; do
  durable_turn "$port" "turn $turn" sqlite_runs
  redis_runs+=("$("${on_load[@]}" redis-benchmark -p "$rport" -c 16 --threads 4 -n 300000 \
    -r "$players" --csv ZADD board __rand_int__ 'p:__rand_int__' | tail -1 | cut -d, -f2 |
    tr -d '"')")
  echo "-- Redis ZADD, turn $turn: ${redis_runs[-1]}/s"
done
kill -TERM "${pids[0]}"
wait "${pids[0]}" || true
redis-cli -p "$rport" shutdown nosave >/dev/null 2>&1 || true
wait "${pids[1]}" 2>/dev/null || true
pids=()
sqlite_rps=$(best "${sqlite_runs[@]}")
redis_rps=$(best "${redis_runs[@]}")
echo "kelvarro-scores SQLite uploads/s: $sqlite_rps   Redis ZADD (appendfsync always)/s: $redis_rps" \
  "  ratio $(ratio "$sqlite_rps" "$redis_rps") (target at least 0.8)"

pg_bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1)
if [ -n "$pg_bin" ] && [ -x "$pg_bin/initdb" ]; then
  # The database runs on the load's cores, away from its clients: the service processes on
  # cores 0 and 1, and pgbench in their place there on its turn, so each client of the database
  # has the same cores and none takes the database's (wrk, lighter than pgbench, shares them).
  echo
  echo "== PostgreSQL: two kelvarro-scores processes on one database of the same players;" \
    "PostgreSQL on ${on_load[*]:-every core}, the services and pgbench on" \
    "${on_server[*]:-every core}, wrk on ${on_load[*]:-the same cores}"
  pg=$work/pg
  mkdir -p "$pg"
  as_pg=()
  if [ "$(id -u)" -eq 0 ]; then  # the server will not run as root
    chown postgres "$pg" "$work" 2>/dev/null || chown nobody "$pg" "$work"
    as_pg=(runuser -u "$(stat -c %U "$pg")" --)
  fi
  pgport=$(free_port)
  (cd /tmp && "${as_pg[@]}" "$pg_bin/initdb" -D "$pg/data" -A trust -U kelvarro --no-sync >/dev/null)
  (cd /tmp && "${as_pg[@]}" "${on_load[@]}" "$pg_bin/pg_ctl" -D "$pg/data" -w -l "$pg/log" \
    -o "-c listen_addresses=127.0.0.1 -p $pgport -k $pg -c max_connections=100" start >/dev/null)
  stop_pg() { (cd /tmp && "${as_pg[@]}" "$pg_bin/pg_ctl" -D "$pg/data" -m fast stop >/dev/null 2>&1) || true; }
  url="postgresql://kelvarro@127.0.0.1:$pgport/postgres"
  ./build/kelvarro-scores-seed --db "$url" --players "$players" --out "$work"
  psql -q "$url" -c "\copy players (name, password_salt, password_hash, best, level, goals, levels_completed, uploads, version) FROM '$work/players.tsv'"
  psql -q "$url" -c "ANALYZE players"
  ports=()
  for _ in 1 2; do
    p=$(free_port)
    "${on_server[@]}" ./build/kelvarro-scores --db "$url" --port "$p" --limit 0 --quiet \
      2>>"$work/pg-service.log" &
    pids+=($!)
    ports+=("$p")
    wait_for python3 -c "import urllib.request; urllib.request.urlopen('http://127.0.0.1:$p/topscores.php')"
  done
  echo "-- own rank on the first process, 16 connections, wrk -t4 -c16 ${seconds}s"
  "${on_load[@]}" wrk -t4 -c16 -d"${seconds}s" --latency -s server/bench/wrk_paths.lua \
    "http://127.0.0.1:${ports[0]}" -- "$work/grabrank.txt" | grep -E "Latency|50%|99%|Requests/sec"
  echo "-- upload on the second process, 1 connection, 5s"
  "${on_load[@]}" wrk -t1 -c1 -d5s --latency -s server/bench/wrk_paths.lua \
    "http://127.0.0.1:${ports[1]}" -- "$work/addscore.txt" | grep -E "Latency|50%|99%|Requests/sec"

  # --- durable uploads at 16 connections: the service against pgbench on the same statements,
  # without the change notices; taking turns twice, the better run of each compared ----------
  echo "-- durable uploads, 16 connections: kelvarro-scores (each notice in its commit's round" \
    "trip) against pgbench running the upload's statements without notices, taking turns twice"
  cat >"$work/upload.pgbench" <<PGB
\\set i random(1, $players)
BEGIN;
SELECT id, name, password_salt, password_hash, best, level, goals, levels_completed, uploads, version FROM players WHERE name = 'P' || lpad(:i::text, 7, '0') FOR UPDATE \\gset
UPDATE players SET best = :best + 1, level = 10, goals = :goals, levels_completed = 9, uploads = :uploads + 1, version = :version + 1, device_id = 'bench'::bytea, head_skin = 'austria'::bytea, leg_skin = 'austria'::bytea, app_version = '2.4.3'::bytea, architecture = 'x86_64'::bytea, model = 'bench'::bytea, platform = 'Linux'::bytea WHERE id = :id;
COMMIT;
PGB
  pg_runs=() pgbench_runs=()
  for turn in 1 2; do
    durable_turn "${ports[1]}" "turn $turn" pg_runs
    pgbench_runs+=("$("${on_server[@]}" "$pg_bin/pgbench" -n -M prepared -c 16 -j 4 -T "$seconds" \
      -f "$work/upload.pgbench" "$url" 2>/dev/null | grep -o 'tps = [0-9.]*' | grep -o '[0-9.]*$')")
    echo "-- pgbench, turn $turn: ${pgbench_runs[-1]} tps"
  done
  pg_service_rps=$(best "${pg_runs[@]}")
  pgbench_tps=$(best "${pgbench_runs[@]}")
  echo "kelvarro-scores PostgreSQL uploads/s: $pg_service_rps   pgbench tps: $pgbench_tps" \
    "  ratio $(ratio "$pg_service_rps" "$pgbench_tps") (target at least 0.9)"
  for p in "${pids[@]}"; do kill -TERM "$p"; wait "$p" || true; done
  pids=()
  stop_pg
fi

# --- The rank index beside Redis's sorted set, on the front's cores: memory a player and start-up
# against Redis starting from its snapshot, at PLAYERS and at LARGE_PLAYERS (default 10 000 000;
# 0 skips it). Own rank against ZREVRANK is the front's part above.
large=${LARGE_PLAYERS:-10000000}
# The service's own memory: its anonymous resident pages. It reads its SQLite file through a map,
# and those file pages (the kernel's cache, shared and dropped at will) are not the index's.
rss_bytes() { echo $(($(awk '/RssAnon/{print $2}' "/proc/$1/status") * 1024)); }
per_player() { python3 -c "print(round(($1) / $2, 1))"; }
elapsed() { python3 -c "print(round($(date +%s.%N) - $1, 3))"; }
# Starts kelvarro-scores on a store and waits for its "listening" line; sets svc_pid and svc_port.
start_service() {  # db log
  svc_port=$(free_port)
  : >"$2"
  "${on_server[@]}" ./build/kelvarro-scores --db "$1" --port "$svc_port" --limit 0 --quiet \
    2>"$2" &
  svc_pid=$!
  pids+=("$svc_pid")
  for _ in $(seq 6000); do grep -q listening "$2" && return 0; sleep 0.01; done
  echo "bench: kelvarro-scores did not come up" >&2
  return 1
}
stop_service() {
  kill -TERM "$svc_pid"
  wait "$svc_pid" || true
  pids=("${pids[@]/$svc_pid/}")
}
# Starts redis-server keeping its snapshot in DIR and waits until it has loaded it; sets
# redis_pid and redis_port.
start_redis() {  # dir log
  redis_port=$(free_port)
  : >"$2"
  "${on_server[@]}" redis-server --port "$redis_port" --bind 127.0.0.1 --dir "$1" \
    --dbfilename board.rdb --save '' --appendonly no >"$2" 2>&1 &
  redis_pid=$!
  pids+=("$redis_pid")
  for _ in $(seq 6000); do
    redis-cli -p "$redis_port" info persistence 2>/dev/null | tr -d '\r' | grep -qx 'loading:0' &&
      return 0
    sleep 0.01
  done
  echo "bench: redis-server did not come up" >&2
  return 1
}
stop_redis() {
  redis-cli -p "$redis_port" shutdown nosave >/dev/null 2>&1 || true
  wait "$redis_pid" 2>/dev/null || true
  pids=("${pids[@]/$redis_pid/}")
}
redis_used() { redis-cli -p "$redis_port" info memory | tr -d '\r' | sed -n "s/^$1://p"; }
# The figures of one size, from the variables the measurements below set.
print_index_figures() {  # players
  printf '%-44s %16s %16s\n' "" "kelvarro-scores" "Redis ZSET"
  printf '%-44s %16s %16s\n' "memory a player (own resident memory, bytes)" \
    "$(per_player "$index_rss - $empty_rss" "$1")" \
    "$(per_player "$redis_full_rss - $redis_empty_rss" "$1")"
  printf '%-44s %16s %16s\n' "memory a player (Redis: used_memory, bytes)" "" \
    "$(per_player "$redis_full - $redis_empty" "$1")"
  printf '%-44s %16s %16s\n' "start-up to answering (s)" "$index_start" "$redis_start"
  printf '%-44s %16s %16s\n' "reading the data (Redis: its log, s)" "" "$redis_load"
}

# Starts the service on a store twice (the first run reads the file into the page cache, as the
# snapshot of the Redis run below is in it) and leaves the second running: index_start, index_rss.
measure_service() {  # db
  start_service "$1" "$work/index.log"
  stop_service
  local started
  started=$(date +%s.%N)
  start_service "$1" "$work/index.log"
  index_start=$(elapsed "$started")
  index_rss=$(rss_bytes "$svc_pid")
}
# Fills an empty Redis with FILL (a command run with the port), saves it and starts it again from
# the snapshot, left running: redis_empty, redis_full (and their _rss), redis_start, redis_load.
measure_redis() {  # dir fill
  mkdir -p "$1"
  start_redis "$1" "$1.log"
  redis_empty=$(redis_used used_memory)
  redis_empty_rss=$(redis_used used_memory_rss)
  "$2" "$redis_port"
  redis_full=$(redis_used used_memory)
  redis_full_rss=$(redis_used used_memory_rss)
  redis-cli -p "$redis_port" save >/dev/null
  stop_redis
  local started
  started=$(date +%s.%N)
  start_redis "$1" "$1.log"
  redis_start=$(elapsed "$started")
  redis_load=$(grep -o 'DB loaded from disk: [0-9.]* seconds' "$1.log" | grep -o '[0-9.]*' ||
    echo '?')
}
fill_from_seed() { redis-cli -p "$1" --pipe <"$work/redis.txt" >/dev/null; }
# The same member names; the scores need not match for the memory they take.
fill_inside() {
  redis-cli -p "$1" eval "
    for i = 1, tonumber(ARGV[1]) do
      redis.call('ZADD', 'board', math.random(1, 10000000), string.format('p:%012d', i))
    end" 0 "$large" >/dev/null
}

echo
echo "== rank index beside Redis's sorted set, $players players, both on ${on_server[*]:-every core}"
start_service "$work/empty.sqlite" "$work/index.log"
empty_rss=$(rss_bytes "$svc_pid")
stop_service
measure_service "$work/scores.sqlite"
measure_redis "$work/redis" fill_from_seed
print_index_figures "$players"
stop_redis
stop_service
rm -rf "$work/redis"

if [ "$large" -gt 0 ]; then
  echo
  echo "== rank index beside Redis's sorted set, $large players (LARGE_PLAYERS=0 skips it)"
  mkdir -p "$work/large"
  started=$(date +%s.%N)
  ./build/kelvarro-scores-seed --db "$work/large.sqlite" --players "$large" --out "$work/large" \
    2>/dev/null
  echo "seeded in $(elapsed "$started") s"
  rm -rf "$work/large"
  measure_service "$work/large.sqlite"
  stop_service
  rm -f "$work/large.sqlite"
  measure_redis "$work/redis-large" fill_inside
  stop_redis
  rm -rf "$work/redis-large"
  print_index_figures "$large"
fi

echo
echo "== inside the service, without HTTP (Google Benchmark)"
TMPDIR=$work ./build/server/kelvarro_scores_bench --benchmark_min_time=1 2>/dev/null
