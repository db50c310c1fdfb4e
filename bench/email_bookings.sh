#!/usr/bin/env bash
# E-mail booking figures: the parser per e-mail over the four shapes and on 1 MB one-line
# bodies, and one sync of 200 e-mails against 10,000 bookings. Prints figures only.
set -euo pipefail
cd "$(dirname "$0")/.."
npx --no-install vitest run --config bench/vitest.bench.config.ts --reporter=dot --silent=false \
  bench/email-bookings.bench-run.ts 2>&1 \
  | grep -oE 'email-bookings .*' || true
