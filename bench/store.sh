#!/usr/bin/env bash
# Store figures: open + upgrade and export of 1/10/50/100 MB databases, queued writes,
# getCounts over 50,000 movements. Prints figures only.
set -euo pipefail
cd "$(dirname "$0")/.."
npx --no-install vitest run --config bench/vitest.bench.config.ts --reporter=dot --silent=false \
  bench/store.bench-run.ts 2>&1 \
  | grep -E '^(store|  )' || true
