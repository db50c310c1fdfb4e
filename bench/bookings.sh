#!/usr/bin/env bash
# Booking figures: saveBooking with payment lines over a 50,000-movement ledger beside the bare
# row write, getBookings and the range query over 20,000 bookings. Prints figures only.
set -euo pipefail
cd "$(dirname "$0")/.."
npx --no-install vitest run --config bench/vitest.bench.config.ts --reporter=dot --silent=false \
  bench/bookings.bench-run.ts 2>&1 \
  | grep -oE 'bookings .*' || true
