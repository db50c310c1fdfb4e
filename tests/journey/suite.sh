#!/usr/bin/env bash
# The journey: one working day, the same steps in the real desktop window (a private Xvfb
# display) and in Chromium, closed and reopened; screenshots of each step in the results.
set -uo pipefail
cd "$(dirname "$0")/../.."
source tests/lib/display.sh
start_window_display journey
if [ ! -f dist/index.html ]; then
  npm run --silent build > "$RESULTS_DIR/journey-build.log" 2>&1 ||
    { tail -n 20 "$RESULTS_DIR/journey-build.log"; exit 1; }
fi
timeout 2400 node tests/journey/journey-tests.mjs "$VARNELO_BUILD_DIR" "$RESULTS_DIR" "$@"
