#!/usr/bin/env bash
# Web application start-up in Chromium: the entry chunk's size, empty and 50 MB projects, and
# the periodic save. Alone: bash bench/web_startup.sh (BENCH_RUNS=1 for a quick look).
set -euo pipefail
cd "$(dirname "$0")/.."
[ -f dist/index.html ] || npm run --silent build
node bench/web_startup.mjs
