#!/usr/bin/env bash
# Pricing studio service: bulk override writes and stay rules over a year for 50 apartments,
# then, in Chromium, the studio's next-month click and the properties page's first paint.
# Prints figures only.
set -euo pipefail
cd "$(dirname "$0")/.."
npx --no-install vitest run --config bench/vitest.bench.config.ts --reporter=dot --silent=false \
  bench/pricing-studio.bench-run.ts 2>&1 | grep -oE 'pricing .*' || true
[ -f dist/index.html ] || npm run --silent build
node bench/pricing_pages.mjs
