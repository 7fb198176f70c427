# Sourced by the scripted tests that play against a real kelvarro-scores: a scratch folder in
# $out, the service on a free loopback port with its data there, its base URL in $url, and both
# gone when the script exits. Call: start_scores_service BUILD_DIR
start_scores_service() {
  local build=$1
  [ -x "$build/kelvarro-scores" ] || { echo "no kelvarro-scores in $build"; exit 1; }
  out=$(mktemp -d)
  service_pid=
  trap 'stop_scores_service' EXIT
  "$build/kelvarro-scores" --port 0 --db "$out/scores.sqlite" --quiet >"$out/service.log" 2>&1 &
  service_pid=$!
  url=
  for _ in $(seq 100); do
    url=$(grep -o 'http://127.0.0.1:[0-9]*/' "$out/service.log" || true)
    [ -n "$url" ] && break
    sleep 0.05
  done
  [ -n "$url" ] || { echo "FAILED: the service did not start: $(cat "$out/service.log")"; exit 1; }
}

stop_scores_service() {
  [ -n "$service_pid" ] && kill "$service_pid" 2>/dev/null && wait "$service_pid" 2>/dev/null
  rm -rf "$out"
}
