#!/usr/bin/env bash
# Site builder figures: generation with 0, 10 and 100 photos of 100 KB (time, stored sizes),
# 1,000 keystrokes into a 50-block document with its unlimited history (time each, heap), and
# the first render of 50 blocks.
set -euo pipefail
cd "$(dirname "$0")/.."
npx --no-install vitest run --config bench/vitest.bench.config.ts --reporter=dot --silent=false \
  bench/site-builder.bench-run.tsx 2>&1 | grep -oE 'site-builder .*' || true
