#!/usr/bin/env bash
# Builds the browser version and serves it on this machine only, printing the address to open.
# Usage: play-web.sh [PORT]   (default 8080; the score service's own port is 8642)
set -euo pipefail
cd "$(dirname "$0")/.."
port=${1:-8080}
./scripts/build-web.sh
echo "Kelvarro in the browser: open http://127.0.0.1:$port/kelvarro.html (Ctrl-C stops)"
exec python3 -m http.server --bind 127.0.0.1 --directory build-web "$port" 2>/dev/null
