#!/usr/bin/env bash
# The home page in Chromium over 20,000 bookings, 50,000 movements and 5,000 travellers: load
# to every card filled, each arrival query, and one screenshot read. Prints figures only.
set -euo pipefail
cd "$(dirname "$0")/.."
[ -f dist/index.html ] || npm run --silent build
node bench/dashboard_page.mjs
