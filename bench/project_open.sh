#!/usr/bin/env bash
# The open of a saved project in Chromium (50 apartments with feeds, the dashboard bench's fill
# with 100 and with 20,000 bookings) to its first page, against a blank page of the same
# server, the longest task until then and after it, and the settle time (its last long task); and a project of 50 MB of photos (BENCH_MB):
# its open, and the longest task of a save beside that of the save's export alone. Prints figures only.
# Alone: bash bench/project_open.sh (BENCH_RUNS=1 for a quick look).
set -euo pipefail
cd "$(dirname "$0")/.."
[ -f dist/index.html ] || npm run --silent build
node bench/project_open.mjs
