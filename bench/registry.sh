#!/usr/bin/env bash
# Guest pages and the annual return: the return for 200 units and 20,000 bookings in Node,
# then the directory, the registry and the check-in desk in Chromium. Prints figures only.
set -euo pipefail
cd "$(dirname "$0")/.."
npx --no-install vitest run --config bench/vitest.bench.config.ts --reporter=dot --silent=false bench/registry.bench-run.ts 2>&1 \
  | grep -E '^registry ' || true
[ -f dist/index.html ] || npm run --silent build >/dev/null
node bench/guest_pages.mjs
