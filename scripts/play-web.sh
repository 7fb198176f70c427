#!/usr/bin/env bash
# Builds the browser version and serves it on this machine only, printing the address to open.
# Usage: play-web.sh [PORT]   (default 8080; the score service's own port is 8642)
set -euo pipefail
cd "$(dirname "$0")/.."
port=${1:-8080}
python3 scripts/web_server.py --check-port "$port"  # before the build, not after it
./scripts/build-web.sh
exec python3 scripts/web_server.py build-web/site "$port" --quiet
