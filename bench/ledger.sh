#!/usr/bin/env bash
# Ledger figures: listing, summing and rebuilding 50,000 movements, base income for 5,000
# bookings, and reading a 100,000-row financial CSV (each in its own process, so its peak
# RSS is its own); then the ledger page in Chromium. Prints figures only.
set -euo pipefail
cd "$(dirname "$0")/.."
for run in bench/ledger.bench-run.ts bench/csv-read.bench-run.ts; do
  npx --no-install vitest run --config bench/vitest.bench.config.ts --reporter=dot --silent=false "$run" 2>&1 \
    | grep -E '^(ledger|csv) ' || true
done
[ -f dist/index.html ] || npm run --silent build
node bench/ledger_pages.mjs
