#!/usr/bin/env bash
# The Travelers page over a season in Chromium: route, data-changed reload and history tab, with
# the longest task of each. Run alone: bash bench/travelers_page.sh; set ANCHOR_DIST to another
# built app (e.g. a build of main) to measure it in the same run and print the ratios.
set -euo pipefail
cd "$(dirname "$0")/.."
[ -f dist/index.html ] || npm run --silent build >/dev/null
node bench/travelers_page.mjs
