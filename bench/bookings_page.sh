#!/usr/bin/env bash
# The bookings page in Chromium over 20,000 bookings, 50 apartments and 50,000 movements:
# load to first rows and search keystroke latency. Prints figures only.
set -euo pipefail
cd "$(dirname "$0")/.."
[ -f dist/index.html ] || npm run --silent build
node bench/bookings_page.mjs
