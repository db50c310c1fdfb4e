#!/usr/bin/env bash
# Persistence end to end: the linked project file and the backup vault in Chromium, and the
# desktop flows (workspace, backups, restores) against the real host commands.
set -uo pipefail
cd "$(dirname "$0")/../.."
RESULTS_DIR=${RESULTS_DIR:-$(mktemp -d)}
export RESULTS_DIR
mkdir -p "$RESULTS_DIR"
if [ ! -f dist/index.html ]; then
  npm run --silent build > "$RESULTS_DIR/e2e-persistence-build.log" 2>&1 || { tail -n 20 "$RESULTS_DIR/e2e-persistence-build.log"; exit 1; }
fi
node --test --test-concurrency=1 --test-timeout=180000 \
  --test-reporter=spec --test-reporter-destination=stdout \
  --test-reporter=junit --test-reporter-destination="$RESULTS_DIR/e2e-persistence.xml" \
  tests/e2e-persistence/*.test.mjs > "$RESULTS_DIR/e2e-persistence.log" 2>&1
status=$?
grep -E "^ℹ (tests|pass|fail)|✖" "$RESULTS_DIR/e2e-persistence.log" | head -n 30
echo "screenshots: $RESULTS_DIR/e2e-persistence-screens"
exit $status
