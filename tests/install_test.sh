#!/usr/bin/env bash
# `cmake --install` into a scratch DESTDIR: every file a player's system needs in its place, the
# binaries stripped, the desktop entry, AppStream file and systemd unit accepted by the
# validators that are installed, and the installed game running from its installed assets.
set -euo pipefail
build=${1:?build dir}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
fail=0
failed() { echo "FAILED: $*"; fail=1; }

DESTDIR=$out/root cmake --install "$build" --prefix /usr > "$out/install.log" 2>&1 ||
  { cat "$out/install.log"; echo "FAILED: cmake --install"; exit 1; }
usr=$out/root/usr
app_id=$(sed -n 's/^KELVARRO_APP_ID:STRING=//p' "$build/CMakeCache.txt")
service=0
[ -x "$build/kelvarro-scores" ] && service=1

expected=(
  games/kelvarro
  share/kelvarro/kelvarro-assets.txt share/kelvarro/Mecha.otf share/kelvarro/kelvarro-icon.png
  "share/applications/$app_id.desktop" "share/metainfo/$app_id.metainfo.xml"
  share/man/man6/kelvarro.6.gz
  share/doc/kelvarro/README.md share/doc/kelvarro/LICENSE share/doc/kelvarro/Mecha-LICENSE.txt
  share/doc/kelvarro/copyright
)
for size in 16 22 24 32 48 64 128 256 512; do
  expected+=("share/icons/hicolor/${size}x${size}/apps/kelvarro.png")
done
if [ $service = 1 ]; then
  expected+=(bin/kelvarro-scores share/man/man1/kelvarro-scores.1.gz
    lib/systemd/system/kelvarro-scores.service share/doc/kelvarro-scores/copyright)
fi
for f in "${expected[@]}"; do
  [ -f "$usr/$f" ] || failed "not installed: $f"
done

# Each icon is drawn at the size its folder names, not one picture copied into every folder.
python3 - "$usr/share/icons/hicolor" <<'PY' || fail=1
import glob, hashlib, os, struct, sys
seen = set()
for png in sorted(glob.glob(sys.argv[1] + "/*/apps/kelvarro.png")):
    data = open(png, "rb").read()
    w, h = struct.unpack(">II", data[16:24])
    want = int(os.path.basename(os.path.dirname(os.path.dirname(png))).split("x")[0])
    if (w, h) != (want, want):
        print("FAILED: %s is %dx%d" % (png, w, h)); sys.exit(1)
    seen.add(hashlib.sha1(data).hexdigest())
if len(seen) < 2:
    print("FAILED: the icons are all one image"); sys.exit(1)
PY

# Every file the asset list names came along.
while read -r f; do
  [ -f "$usr/share/kelvarro/$f" ] || { failed "asset not installed: $f"; break; }
done < "$usr/share/kelvarro/kelvarro-assets.txt"

for bin in games/kelvarro bin/kelvarro-scores; do
  [ -f "$usr/$bin" ] || continue
  if readelf -S "$usr/$bin" | grep -qE '\.(symtab|debug_info)'; then failed "$bin is not stripped"; fi
done

if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$usr/share/applications/$app_id.desktop" || failed "desktop-file-validate"
else
  echo "skipped desktop-file-validate: not installed"
fi
if command -v appstreamcli >/dev/null; then
  # --no-net: the screenshots' and home page's addresses are not fetched from here.
  appstreamcli validate --no-net "$usr/share/metainfo/$app_id.metainfo.xml" > "$out/as.log" 2>&1 ||
    { cat "$out/as.log"; failed "appstreamcli validate"; }
else
  echo "skipped appstreamcli validate: not installed"
fi
if [ $service = 1 ]; then
  unit=$usr/lib/systemd/system/kelvarro-scores.service
  grep -qx 'ExecStart=/usr/bin/kelvarro-scores .*' "$unit" || failed "the unit does not start /usr/bin/kelvarro-scores"
  for key in DynamicUser=yes StateDirectory=kelvarro-scores ProtectSystem=strict; do
    grep -qx "$key" "$unit" || failed "the unit lacks $key"
  done
  if command -v systemd-analyze >/dev/null; then
    # Verified where it lies, with its program taken from the scratch tree.
    sed "s|^ExecStart=/usr/bin/|ExecStart=$usr/bin/|" "$unit" > "$out/kelvarro-scores.service"
    systemd-analyze verify --man=no "$out/kelvarro-scores.service" || failed "systemd-analyze verify"
  else
    echo "skipped systemd-analyze verify: not installed"
  fi
fi

# The installed game answers, and runs to its language chooser from the installed assets.
"$usr/games/kelvarro" --version | grep -qx "kelvarro [0-9.]*" || failed "installed kelvarro --version"
if command -v xvfb-run >/dev/null; then
  SDL_AUDIODRIVER=dummy LD_PRELOAD=${KELVARRO_GL_PRELOAD:-} timeout 60 xvfb-run -a -s "-screen 0 1280x720x24" \
    "$usr/games/kelvarro" --assets "$usr/share/kelvarro" --docs "$out/docs" --frames 30 \
    --shot "$out/chooser.png" 2> "$out/err" || failed "the installed game did not run: $(cat "$out/err")"
  [ -s "$out/chooser.png" ] || failed "no screenshot from the installed game"
  if grep -qE "missing asset|no window icon" "$out/err"; then failed "installed game: $(cat "$out/err")"; fi
fi
# A copy with a file missing is refused, naming the folder and the file.
rm "$usr/share/kelvarro/Mecha.otf"
set +e
SDL_VIDEODRIVER=dummy "$usr/games/kelvarro" --assets "$usr/share/kelvarro" --docs "$out/docs" \
  --frames 1 2> "$out/err"
status=$?
set -e
[ $status = 1 ] || failed "an incomplete asset folder gave exit status $status"
grep -q "$usr/share/kelvarro: missing Mecha.otf" "$out/err" || failed "the message was: $(cat "$out/err")"

[ $fail = 0 ] && echo "installed tree complete and valid"
exit $fail
