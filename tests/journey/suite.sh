#!/usr/bin/env bash
# The journey: one working day, the same steps in the real desktop window (a private Xvfb
# display) and in Chromium, closed and reopened; screenshots of each step in the results.
# The two run side by side, each in a process of its own (its own WebDAV server, feed
# worker and folders); Chromium's results go to a folder of their own, its XML beside the
# window's as journey.chromium.xml.
set -uo pipefail
cd "$(dirname "$0")/../.."
source tests/lib/display.sh
start_window_display journey
if [ ! -f dist/index.html ]; then
  npm run --silent build > "$RESULTS_DIR/journey-build.log" 2>&1 ||
    { tail -n 20 "$RESULTS_DIR/journey-build.log"; exit 1; }
fi
if [ $# -gt 0 ]; then
  timeout 2400 node tests/journey/journey-tests.mjs "$VARNELO_BUILD_DIR" "$RESULTS_DIR" "$@"
  exit
fi
chromium_dir="$RESULTS_DIR/journey-chromium-run"
mkdir -p "$chromium_dir"
timeout 2400 node tests/journey/journey-tests.mjs "$VARNELO_BUILD_DIR" "$RESULTS_DIR" window \
  > "$RESULTS_DIR/journey.window.log" 2>&1 &
window=$!
timeout 2400 node tests/journey/journey-tests.mjs "$VARNELO_BUILD_DIR" "$chromium_dir" chromium \
  > "$RESULTS_DIR/journey.chromium.log" 2>&1 &
chromium=$!
status=0
wait "$window" || status=1
wait "$chromium" || status=1
[ -f "$chromium_dir/journey.xml" ] && mv "$chromium_dir/journey.xml" "$RESULTS_DIR/journey.chromium.xml"
cat "$RESULTS_DIR/journey.window.log" "$RESULTS_DIR/journey.chromium.log"
exit $status
