#!/usr/bin/env bash
# iCal figures: the parser on a 10,000-event feed beside ical.js in the same run, 2,000 broken
# events (time and log storage writes), SHA-256 of 5 MB. Prints figures only.
set -euo pipefail
cd "$(dirname "$0")/.."
npx --no-install vitest run --config bench/vitest.bench.config.ts --reporter=dot --silent=false \
  bench/ical-feeds.bench-run.ts 2>&1 \
  | grep -oE 'ical .*' || true
