#!/usr/bin/env bash
# The open of a saved project in Chromium (50 apartments with feeds, 100 and 20,000 bookings)
# to its first page, against a blank page of the same server, and the longest task after it.
# Prints figures only.
set -euo pipefail
cd "$(dirname "$0")/.."
[ -f dist/index.html ] || npm run --silent build
node bench/project_open.mjs
