#!/usr/bin/env bash
# Developer tools: the diagnostics scan over 20,000 bookings and 50,000 movements, data export,
# import and merge of a 50 MB project, demo generation, and the test bench's stress run in Node
# and in headless Chromium beside its 2,000 ms threshold. Prints figures only.
set -euo pipefail
cd "$(dirname "$0")/.."
npx --no-install vitest run --config bench/vitest.bench.config.ts --reporter=dot --silent=false \
  bench/devtools.bench-run.ts 2>&1 \
  | grep -E '^devtools' || true
[ -f dist/index.html ] || npm run --silent build > /dev/null
node bench/qa_stress.mjs
