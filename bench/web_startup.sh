#!/usr/bin/env bash
# Web application start-up in Chromium: empty and 50 MB projects, and the periodic save.
set -euo pipefail
cd "$(dirname "$0")/.."
[ -f dist/index.html ] || npm run --silent build
node bench/web_startup.mjs
