#!/usr/bin/env bash
# The browser build's web server (scripts/web_server.py) against a small site folder.
set -euo pipefail
exec python3 "$(dirname "$0")/web/web_server_test.py"
