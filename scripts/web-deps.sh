#!/usr/bin/env bash
# Builds the browser build's libraries (SDL2, SDL2_image, SDL2_mixer, SDL2_ttf, FreeType, Box2D,
# libwebp)
# from Debian's own source packages with emcmake, as static WebAssembly libraries, into a cache
# outside the repository keyed by the source and compiler versions. A second run with the same
# versions builds nothing. Prints the prefix (include/, lib/) as its only line on standard output;
# everything else, the package installer's talk included, goes to standard error. Two runs at once
# take turns on a lock beside the cache: the second waits and then finds the first one's build.
#
# KELVARRO_WEB_CACHE moves the cache (default: $XDG_CACHE_HOME/kelvarro/web-deps).
# KELVARRO_APT_ETC is where apt's sources are looked for and added (default /etc/apt).
# With --cached it installs, fetches and builds nothing: it prints the prefix when a finished
# cache is there for the current versions and fails otherwise (CI asks so before a browser test).
set -euo pipefail
cd "$(dirname "$0")/.."
# Callers take standard output as the prefix: keep it for that line alone.
exec 3>&1 1>&2

cached_only=false
if [ "${1:-}" = "--cached" ]; then
  cached_only=true
  command -v emcc >/dev/null || exit 1
else
  ./scripts/install-deps.sh --web
fi

# Bumped whenever the build recipe below changes, so an old cache is not taken for a new one.
recipe=3
sources=(libsdl2 libsdl2-image libsdl2-mixer libsdl2-ttf freetype box2d libwebp)

sudo=""
if [ "$(id -u)" -ne 0 ]; then
  sudo="sudo"
fi

apt_etc=${KELVARRO_APT_ETC:-/etc/apt}
have_deb_src() {
  grep -rqsE '^(deb-src |Types:.*deb-src)' "$apt_etc/sources.list" "$apt_etc/sources.list.d/"
}
if ! have_deb_src; then
  $cached_only && exit 1
  echo "web-deps: enabling Debian's source archive for bookworm" >&2
  $sudo tee "$apt_etc/sources.list.d/kelvarro-deb-src.sources" >/dev/null <<'EOF'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
  $sudo apt-get -o DPkg::Lock::Timeout=900 update -qq
fi

# The version apt-get source would fetch, read off the .dsc it names.
source_version() {
  local dsc
  dsc=$(apt-get source --print-uris -qq "$1" | grep -oE "'[^']*\.dsc'" | head -n1 | tr -d "'")
  if [ -z "$dsc" ]; then
    echo "web-deps: no source package $1 (is the deb-src entry up to date? apt-get update)" >&2
    exit 1
  fi
  dsc=${dsc##*/}
  dsc=${dsc%.dsc}
  dsc=${dsc#*_}
  echo "${dsc//%2b/+}"
}

emcc_version=$(emcc --version | head -n1 | grep -oE '[0-9]+\.[0-9]+\.[0-9]+' | head -n1)
versions="recipe $recipe"$'\n'"emscripten $emcc_version"
for s in "${sources[@]}"; do
  versions+=$'\n'"$s $(source_version "$s")"
done
key=$(printf '%s\n' "$versions" | sha256sum | cut -c1-16)
cache=${KELVARRO_WEB_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/kelvarro/web-deps}
prefix=$cache/$key

if [ -f "$prefix/versions" ]; then
  echo "$prefix" >&3
  exit 0
fi
$cached_only && exit 1

mkdir -p "$cache"
exec 9>"$cache/.lock"
if ! flock -n 9; then
  echo "web-deps: another run is building the libraries; waiting for it" >&2
  flock 9
fi
if [ -f "$prefix/versions" ]; then  # built by the run we waited for
  echo "$prefix" >&3
  exit 0
fi

echo "web-deps: building into $prefix" >&2
printf '%s\n' "$versions" | sed 's/^/web-deps:   /' >&2
work=$(mktemp -d "$cache.build.XXXXXX")
trap 'rm -rf "$work"' EXIT
stage=$work/prefix
mkdir -p "$stage" "$work/src"

# Debian's node may be absent from NODE_PATH when another node is first on PATH.
export NODE_PATH=${NODE_PATH:+$NODE_PATH:}/usr/share/nodejs
jobs=$(nproc)

(cd "$work/src" && apt-get source -qq "${sources[@]}" >"$work/source.log" 2>&1) || {
  cat "$work/source.log" >&2
  exit 1
}
srcdir() { find "$work/src" -mindepth 1 -maxdepth 1 -type d -name "$1-[0-9]*" | head -n1; }

build() {
  local name=$1 dir=$2
  shift 2
  echo "web-deps: $name" >&2
  if ! emcmake cmake -S "$dir" -B "$work/build-$name" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$stage" -DCMAKE_PREFIX_PATH="$stage" \
    -DCMAKE_FIND_ROOT_PATH="$stage" -DBUILD_SHARED_LIBS=OFF "$@" >"$work/$name.log" 2>&1 ||
    ! cmake --build "$work/build-$name" -j"$jobs" >>"$work/$name.log" 2>&1 ||
    ! cmake --install "$work/build-$name" >>"$work/$name.log" 2>&1; then
    tail -n 40 "$work/$name.log" >&2
    echo "web-deps: $name failed" >&2
    exit 1
  fi
}

build sdl2 "$(srcdir libsdl2)" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DSDL_PTHREADS=OFF \
  -DSDL_THREADS=OFF
build freetype "$(srcdir freetype)" -DFT_DISABLE_ZLIB=ON -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON \
  -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON
build box2d "$(srcdir box2d)" -DBOX2D_BUILD_UNIT_TESTS=OFF -DBOX2D_BUILD_TESTBED=OFF \
  -DBOX2D_BUILD_DOCS=OFF
# The page's images are lossless WebP, smaller than PNG; only the decoder is needed.
build libwebp "$(srcdir libwebp)" -DWEBP_BUILD_ANIM_UTILS=OFF -DWEBP_BUILD_CWEBP=OFF \
  -DWEBP_BUILD_DWEBP=OFF -DWEBP_BUILD_GIF2WEBP=OFF -DWEBP_BUILD_IMG2WEBP=OFF -DWEBP_BUILD_VWEBP=OFF \
  -DWEBP_BUILD_WEBPINFO=OFF -DWEBP_BUILD_WEBPMUX=OFF -DWEBP_BUILD_EXTRAS=OFF
# WebP through libwebp, PNG through the built-in stb loader; saving PNG (screenshots) through the
# bundled miniz.
image_formats=()
for f in AVIF BMP GIF JPG JXL LBM PCX PNM QOI SVG TGA TIF XCF XPM XV; do
  image_formats+=("-DSDL2IMAGE_$f=OFF")
done
build sdl2_image "$(srcdir libsdl2-image)" -DSDL2IMAGE_VENDORED=OFF -DSDL2IMAGE_DEPS_SHARED=OFF \
  -DSDL2IMAGE_SAMPLES=OFF -DSDL2IMAGE_BACKEND_STB=ON -DSDL2IMAGE_PNG=ON -DSDL2IMAGE_WEBP=ON \
  "${image_formats[@]}"
build sdl2_mixer "$(srcdir libsdl2-mixer)" -DSDL2MIXER_VENDORED=OFF -DSDL2MIXER_DEPS_SHARED=OFF \
  -DSDL2MIXER_SAMPLES=OFF -DSDL2MIXER_CMD=OFF -DSDL2MIXER_FLAC=OFF -DSDL2MIXER_MOD=OFF \
  -DSDL2MIXER_MP3=OFF -DSDL2MIXER_MIDI=OFF -DSDL2MIXER_OPUS=OFF -DSDL2MIXER_VORBIS=STB \
  -DSDL2MIXER_WAVE=ON
build sdl2_ttf "$(srcdir libsdl2-ttf)" -DSDL2TTF_VENDORED=OFF -DSDL2TTF_SAMPLES=OFF \
  -DSDL2TTF_HARFBUZZ=OFF

printf '%s\n' "$versions" >"$stage/versions"
rm -rf "$prefix"
mv "$stage" "$prefix"  # complete or absent: the versions file marks a finished cache
echo "$prefix" >&3
