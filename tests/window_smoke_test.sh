#!/usr/bin/env bash
# Starts the real game in a window under Xvfb for a few seconds and checks that it runs and draws.
set -euo pipefail
build=${1:?build dir}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
command -v xvfb-run >/dev/null || { echo "xvfb-run is missing"; exit 1; }

# KELVARRO_GL_PRELOAD: set by the sanitizer run (scripts/test-sanitized.sh).
SDL_AUDIODRIVER=dummy LD_PRELOAD=${KELVARRO_GL_PRELOAD:-} timeout 60 xvfb-run -a -s "-screen 0 1280x720x24" \
  "$build/kelvarro" --docs "$out/docs" --frames 180 --shot "$out/window.png" 2> "$out/err" || {
  echo "the game did not run: $(cat "$out/err")"; exit 1; }

[ -s "$out/docs/options.kelvarro" ] || { echo "no options file written"; exit 1; }
python3 - "$out/window.png" <<'PY'
import struct, sys, zlib
data = open(sys.argv[1], "rb").read()
if data[:8] != b"\x89PNG\r\n\x1a\n":
    print("not a PNG"); sys.exit(1)
w, h = struct.unpack(">II", data[16:24])
if (w, h) != (960, 540):
    print("window shot is %dx%d" % (w, h)); sys.exit(1)
# Decode the rows and count distinct colours: a drawn screen has many, a blank one few.
pos, idat = 8, b""
while pos < len(data):
    n, kind = struct.unpack(">I4s", data[pos:pos + 8])
    if kind == b"IDAT": idat += data[pos + 8:pos + 8 + n]
    pos += 12 + n
raw = zlib.decompress(idat)
bpp = (len(raw) // h - 1) // w
colours = {raw[i:i + 3] for r in range(0, h, 7) for i in range(r * (w * bpp + 1) + 1, (r + 1) * (w * bpp + 1), bpp * 5)}
if len(colours) < 8:
    print("the window looks blank (%d colours)" % len(colours)); sys.exit(1)
PY
echo "window drawn"
