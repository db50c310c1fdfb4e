#!/usr/bin/env bash
# Communications figures: a queue pass over 1,000 waiting messages with zero wait, and the
# conversation and waiting-message reads over 5,000 conversations of 20 messages; the inbox page
# in Chromium over 5,000 conversations, 10,000 travellers and 50 accounts.
set -euo pipefail
cd "$(dirname "$0")/.."
npx --no-install vitest run --config bench/vitest.bench.config.ts --reporter=dot --silent=false \
  bench/comms.bench-run.ts 2>&1 | grep -oE 'comms .*' || true
[ -f dist/index.html ] || npm run --silent build >/dev/null
node bench/inbox_page.mjs
