#!/usr/bin/env bash
# Calendar layout figures: the month packing and the per-apartment week lanes over 2,000 bookings
# in 50 apartments, the year day map over 20,000; then, in Chromium, navigation to painted bars
# over 20,000 bookings and over 100 (the anchor) in the same run, with the ratio.
# Alone: bash bench/calendar.sh (BENCH_RUNS=n for fewer or more runs).
# Prints figures only.
set -euo pipefail
cd "$(dirname "$0")/.."
npx --no-install vitest run --config bench/vitest.bench.config.ts --reporter=dot --silent=false \
  bench/calendar.bench-run.ts 2>&1 \
  | grep -oE 'calendar .*' || true
[ -f dist/index.html ] || npm run --silent build
node bench/calendar_pages.mjs
