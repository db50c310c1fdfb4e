#!/usr/bin/env bash
# Import figures: the financial import of 5,000 and 100,000 lines beside a bare saveMovement
# loop, the same file again, 100,000 travellers into 10,000 (Node on sql.js); then the
# 100,000-line import in Chromium with its longest main-thread stall. Prints figures only.
set -euo pipefail
cd "$(dirname "$0")/.."
npx --no-install vitest run --config bench/vitest.bench.config.ts --reporter=dot --silent=false bench/imports.bench-run.ts 2>&1 \
  | grep -E '^imports ' || true
[ -f dist/index.html ] || npm run --silent build
node bench/imports_page.mjs
