#!/usr/bin/env bash
# iCal figures: the parser on a 10,000-event feed beside ical.js in the same run, 2,000 broken
# events (time and log storage writes), SHA-256 of 5 MB; the parse of 100,000 events as a ratio
# of 10,000, and its peak memory against the feed's size (a process of its own). Prints figures
# only. One alone: npx vitest run --config bench/vitest.bench.config.ts bench/ical-scale.bench-run.ts
set -euo pipefail
cd "$(dirname "$0")/.."
for run in bench/ical-feeds.bench-run.ts bench/ical-scale.bench-run.ts bench/ical-peak.bench-run.ts; do
  npx --no-install vitest run --config bench/vitest.bench.config.ts --reporter=dot --silent=false "$run" 2>&1 \
    | grep -oE 'ical .*' || true
done
