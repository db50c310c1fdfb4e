#!/usr/bin/env bash
# Desktop host: unit tests of the asset table, bundler and capability set, then the
# real window under a private Xvfb display (started and stopped here): the fixture page, then
# the app's own housekeeping pages.
set -uo pipefail
cd "$(dirname "$0")/../.."
build="$VARNELO_BUILD_DIR"
status=0

timeout 120 "$build/desktop_unit_tests" --gtest_output="xml:$RESULTS_DIR/desktop.unit.xml" \
  > "$RESULTS_DIR/desktop.unit.log" 2>&1 || status=1
tail -n 1 "$RESULTS_DIR/desktop.unit.log"
[ $status -eq 0 ] || grep -E "^\[  FAILED  \]" "$RESULTS_DIR/desktop.unit.log" | head -n 20

window_failure() {
  printf '<?xml version="1.0" encoding="UTF-8"?>\n<testsuite name="desktop.window" tests="1" failures="1"><testcase classname="desktop.window" name="window tests"><failure message="%s"/></testcase></testsuite>\n' "$1" \
    > "$RESULTS_DIR/desktop.window.xml"
  echo "desktop window: $1"
  exit 1
}

source tests/lib/display.sh
start_private_display "$RESULTS_DIR/desktop.xvfb.log" || window_failure "Xvfb did not start"

timeout 2400 node tests/desktop/window-tests.mjs "$build" "$RESULTS_DIR/desktop.window.xml" \
  "$RESULTS_DIR/desktop-window.png" || status=1
timeout 2400 node tests/desktop/app-window-tests.mjs "$build" "$RESULTS_DIR/desktop.app-window.xml" || status=1
exit $status
