#!/usr/bin/env bash
# Guests figures: check-in requests over 20,000 bookings and 50,000 movements, and a cold
# document scan of a 1,600 × 1,000 picture in Node and in Chromium (each in its own process,
# so its peak memory is its own). Prints figures only.
set -euo pipefail
cd "$(dirname "$0")/.."
for run in bench/checkin.bench-run.ts bench/ocr-scan.bench-run.ts; do
  npx --no-install vitest run --config bench/vitest.bench.config.ts --reporter=dot --silent=false "$run" 2>&1 \
    | grep -E '^(checkin|ocr) ' || true
done
[ -f dist/index.html ] || npm run --silent build >/dev/null
node bench/ocr_browser.mjs
