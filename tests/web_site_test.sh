#!/usr/bin/env bash
# The served folder of the browser build as web/make_site.py gathers it.
set -euo pipefail
exec python3 "$(dirname "$0")/web/make_site_test.py"
