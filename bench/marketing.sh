#!/usr/bin/env bash
# Marketing figures: the guest marketing data over 10,000 travellers and 50,000 bookings, the
# page's load over 20 campaigns and 100,000 history rows with and without its index, and the
# rendering of an e-mail with a 50 KB body.
set -euo pipefail
cd "$(dirname "$0")/.."
npx --no-install vitest run --config bench/vitest.bench.config.ts --reporter=dot --silent=false \
  bench/marketing.bench-run.ts 2>&1 | grep -oE 'marketing .*' || true
