#!/usr/bin/env bash
# The bookings page in Chromium over 20,000 bookings, 50 apartments, 50,000 movements and 5,000
# travellers (and over 100 bookings, the anchor, in the same run, with the ratio): load to first
# rows and search keystroke latency. Prints figures only.
# Alone: bash bench/bookings_page.sh (BENCH_RUNS=n for fewer or more runs).
set -euo pipefail
cd "$(dirname "$0")/.."
[ -f dist/index.html ] || npm run --silent build
node bench/bookings_page.mjs
