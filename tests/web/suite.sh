#!/usr/bin/env bash
# Web unit suites: Vitest over real sql.js in Node.
set -uo pipefail
cd "$(dirname "$0")/../.."
npx --no-install vitest run --reporter=default --reporter=junit \
  --outputFile.junit="$RESULTS_DIR/web.xml" > "$RESULTS_DIR/web.log" 2>&1
status=$?
tail -n 6 "$RESULTS_DIR/web.log"
[ $status -eq 0 ] || grep -E "FAIL|Error" "$RESULTS_DIR/web.log" | head -n 40
exit $status
