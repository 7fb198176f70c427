#!/usr/bin/env bash
# scripts/web-deps.sh as a new user's first run meets it, with stand-ins for the package tools,
# the compilers and apt's sources: standard output carries the prefix and nothing else, even when
# the installer talks there; two runs at once build once; a failed build leaves no cache behind.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
bin=$tmp/bin
mkdir -p "$bin" "$tmp/apt/sources.list.d"
echo "deb-src http://deb.example/debian bookworm main" >"$tmp/apt/sources.list"

stub() {  # stub NAME BODY: a program on PATH ahead of the real one
  printf '#!/usr/bin/env bash\n%s\n' "$2" >"$bin/$1"
  chmod +x "$bin/$1"
}
# Nothing installed yet, so install-deps.sh runs apt-get, which talks on standard output.
stub dpkg-query 'exit 1'
stub sudo 'exec "$@"'
stub apt-get '
case "$*" in
  *--print-uris*) n=${*: -1}; echo "'"'"'http://deb.example/pool/${n}_2.0%2bdfsg-1.dsc'"'"' ${n}_2.0+dfsg-1.dsc 1 SHA256:00";;
  source*) echo "Reading package lists..."; for n in "${@: 3}"; do mkdir -p "$n-2.0"; done;;
  *) echo "Reading package lists... Done"; echo "Setting up chatter (1.0) ...";;
esac'
stub emcc 'echo "emcc (Emscripten gcc/clang-like replacement) 3.1.6 ()"'
# A build takes a moment, long enough for a second run to find the first one at work.
stub emcmake 'echo "configure: $*"; [ -e "$STUB_FAIL" ] && exit 1; sleep 0.1; echo "$*" >>"$STUB_BUILDS"'
stub cmake 'echo "cmake $*"'

run() {  # run CACHE OUT ERR: web-deps.sh with the stand-ins
  PATH=$bin:$PATH KELVARRO_APT_ETC=$tmp/apt KELVARRO_WEB_CACHE=$1 STUB_BUILDS=$tmp/builds \
    STUB_FAIL=$tmp/fail "$root/scripts/web-deps.sh" "${@:4}" >"$2" 2>"$3"
}
fail() {
  echo "FAILED: $*"
  exit 1
}
builds() { grep -c -- '-B [^ ]*/build-sdl2 ' "$tmp/builds" 2>/dev/null || true; }

# A first run: one line, the finished prefix; the installer's and the builds' talk on stderr.
run "$tmp/cache1" "$tmp/out" "$tmp/err" || fail "first run: $(tail -n 5 "$tmp/err")"
[ "$(wc -l <"$tmp/out")" -eq 1 ] || fail "first run printed more than the prefix: $(head -n 3 "$tmp/out")"
prefix=$(cat "$tmp/out")
[ -f "$prefix/versions" ] || fail "no finished cache at '$prefix'"
[[ "$prefix" == "$tmp/cache1/"* ]] || fail "prefix $prefix outside the cache"
grep -q "Setting up chatter" "$tmp/err" || fail "the installer's talk was not passed on to stderr"
[ "$(builds)" -eq 1 ] || fail "sdl2 built $(builds) times on a first run"

# Again with the same versions: the same prefix, nothing built; --cached finds it too.
run "$tmp/cache1" "$tmp/out2" "$tmp/err" || fail "second run: $(tail -n 5 "$tmp/err")"
[ "$(cat "$tmp/out2")" = "$prefix" ] || fail "second run printed $(cat "$tmp/out2"), not $prefix"
run "$tmp/cache1" "$tmp/out2" "$tmp/err" --cached || fail "--cached missed the finished cache"
[ "$(cat "$tmp/out2")" = "$prefix" ] || fail "--cached printed $(cat "$tmp/out2")"
[ "$(builds)" -eq 1 ] || fail "a run with the libraries cached built them again"

# Two first runs at once on a fresh cache: one builds, the other waits and takes its prefix.
rm -f "$tmp/builds"
run "$tmp/cache2" "$tmp/a" "$tmp/a.err" &
first=$!
run "$tmp/cache2" "$tmp/b" "$tmp/b.err" || fail "the second of two runs: $(tail -n 5 "$tmp/b.err")"
wait "$first" || fail "the first of two runs: $(tail -n 5 "$tmp/a.err")"
[ "$(builds)" -eq 1 ] || fail "two runs at once built sdl2 $(builds) times"
[ "$(cat "$tmp/a")" = "$(cat "$tmp/b")" ] || fail "two runs printed $(cat "$tmp/a") and $(cat "$tmp/b")"
[ -f "$(cat "$tmp/a")/versions" ] || fail "two runs at once left no finished cache"
cat "$tmp/a.err" "$tmp/b.err" | grep -q "waiting for it" || fail "neither run said it waited"

# A build that fails: non-zero, nothing on stdout, no cache a later --cached would take.
touch "$tmp/fail"
if run "$tmp/cache3" "$tmp/out" "$tmp/err"; then fail "a failed build reported success"; fi
[ ! -s "$tmp/out" ] || fail "a failed build printed $(cat "$tmp/out")"
if run "$tmp/cache3" "$tmp/out" "$tmp/err" --cached; then fail "--cached took a failed build"; fi
ls -d "$tmp"/cache3.build.* 2>/dev/null && fail "a failed build left its work folder"
echo "web-deps.sh: only the prefix on stdout, one build for two runs, no cache from a failure"
