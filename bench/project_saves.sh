#!/usr/bin/env bash
# Project saves: database exports per save of each home, and the save's time. Prints figures only.
set -euo pipefail
cd "$(dirname "$0")/.."
npx --no-install vitest run --config bench/vitest.bench.config.ts --reporter=dot --silent=false \
  bench/project-saves.bench-run.ts 2>&1 | grep -oE 'project .*' || true
