#!/usr/bin/env bash
# The JSON data export and import of a project of about 50 MB, each as a ratio to the
# sqlite3 command line's .dump / .read of the same database in the same run. Prints figures only.
set -euo pipefail
cd "$(dirname "$0")/.."
npx --no-install vitest run --config bench/vitest.bench.config.ts --reporter=dot --silent=false \
  bench/json-exchange.bench-run.ts 2>&1 \
  | grep -E '^exchange ' || true
