#!/usr/bin/env bash
# Browser end to end: the built app (dist/) on 127.0.0.1, Debian's chromium headless.
set -uo pipefail
cd "$(dirname "$0")/../.."
RESULTS_DIR=${RESULTS_DIR:-$(mktemp -d)}
export RESULTS_DIR
mkdir -p "$RESULTS_DIR"
if [ ! -f dist/index.html ]; then
  npm run --silent build > "$RESULTS_DIR/e2e-build.log" 2>&1 || { tail -n 20 "$RESULTS_DIR/e2e-build.log"; exit 1; }
fi
node --test --test-concurrency=1 --test-timeout=120000 \
  --test-reporter=spec --test-reporter-destination=stdout \
  --test-reporter=junit --test-reporter-destination="$RESULTS_DIR/e2e.xml" \
  tests/e2e/*.test.mjs > "$RESULTS_DIR/e2e.log" 2>&1
status=$?
grep -E "^ℹ (tests|pass|fail)|✖" "$RESULTS_DIR/e2e.log" | head -n 30
echo "screenshots: $RESULTS_DIR/e2e-screens"
exit $status
