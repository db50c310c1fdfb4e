#!/usr/bin/env bash
# Channel figures: the reconciliation of feed events into bookings (500 events of one
# apartment; 2,000 events with 5,000 bookings in the project), the ingest of 2,000 changed
# events, the scheduler at 20 / 40 / 80 apartments (linear growth, passes with nothing new),
# and a scheduler pass over 20 apartments, the outbound feeds and the public calendar,
# the sync of 2,000 / 10,000 / 50,000-event feeds and of 50,000 distinct stays for one apartment
# with 5,000 bookings beside their parse (on one CPU, where the event loop's waits count), the
# channel manager page (first render over 5,000 bookings, list re-reads), and both large feeds
# synced from the page in Chromium (its longest task). Each run in its own process, so its peak
# memory is its own. Prints figures only.
set -euo pipefail
cd "$(dirname "$0")/.."
# The scheduler at scale alone: npx vitest run --config bench/vitest.bench.config.ts bench/scheduler-scale.bench-run.ts
one_cpu=()
command -v taskset > /dev/null && one_cpu=(taskset -c 0)
for run in bench/channel-reconcile.bench-run.ts bench/channel-sync.bench-run.ts bench/channel-feed-size.bench-run.ts bench/channel-page.bench-run.ts bench/scheduler-scale.bench-run.ts; do
  pin=()
  [ "$run" = bench/channel-feed-size.bench-run.ts ] && pin=("${one_cpu[@]}")
  "${pin[@]}" npx --no-install vitest run --config bench/vitest.bench.config.ts --reporter=dot --silent=false "$run" 2>&1 \
    | grep -E '^(reconcile|sync|export|page|scheduler) ' || true
done
# The page reads the built app (make bench builds it first).
node bench/channel_feed_page.mjs 2>&1 | grep -E '^page ' || true
