#!/usr/bin/env bash
# The home page in Chromium over 20,000 bookings, 50,000 movements and 5,000 travellers (and
# over 100 bookings, the anchor, in the same run, with the ratio): load
# to every card filled, each arrival query, and one screenshot read. Prints figures only.
# Alone: bash bench/dashboard_page.sh (BENCH_RUNS=n for fewer or more runs).
set -euo pipefail
cd "$(dirname "$0")/.."
[ -f dist/index.html ] || npm run --silent build
node bench/dashboard_page.mjs
