#!/usr/bin/env bash
# The data tools page restoring a JSON file of 100,000 bookings in Chromium, and refusing a
# 20 MiB guest name: time to the result and the longest task, against 200 ms. Figures only.
set -euo pipefail
cd "$(dirname "$0")/.."
[ -f dist/index.html ] || npm run --silent build
node bench/json_import_page.mjs
