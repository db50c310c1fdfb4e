#!/usr/bin/env bash
# Website figures: an availability publish to the public worker stub (100 apartments × 730
# days, 20,000 bookings), the public availability map over 10,000 bookings, and reading 50 MB
# of stored images.
set -euo pipefail
cd "$(dirname "$0")/.."
npx --no-install vitest run --config bench/vitest.bench.config.ts --reporter=dot --silent=false \
  bench/website.bench-run.ts 2>&1 | grep -oE 'website (publish|build|get).*' || true
