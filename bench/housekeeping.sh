#!/usr/bin/env bash
# Housekeeping figures: daily task generation over 50,000 bookings (with and without an index
# on bookings(check_out)), and the cleaning and maintenance pages over 5,000 rows in Chromium.
set -euo pipefail
cd "$(dirname "$0")/.."
npx --no-install vitest run --config bench/vitest.bench.config.ts --reporter=dot --silent=false \
  bench/housekeeping.bench-run.ts 2>&1 | grep -oE 'housekeeping .*' || true
[ -f dist/index.html ] || npm run --silent build
node bench/housekeeping_pages.mjs
