#!/usr/bin/env bash
# Desktop host: unit tests of the asset table, bundler and capability set, then the
# real window under private Xvfb displays (started and stopped here): the fixture page, and
# beside it the app's own housekeeping pages, each script with a display of its own.
set -uo pipefail
cd "$(dirname "$0")/../.."
build="$VARNELO_BUILD_DIR"
status=0

timeout 120 "$build/desktop_unit_tests" --gtest_output="xml:$RESULTS_DIR/desktop.unit.xml" \
  > "$RESULTS_DIR/desktop.unit.log" 2>&1 || status=1
tail -n 1 "$RESULTS_DIR/desktop.unit.log"
[ $status -eq 0 ] || grep -E "^\[  FAILED  \]" "$RESULTS_DIR/desktop.unit.log" | head -n 20

window_failure() {  # results name, text
  printf '<?xml version="1.0" encoding="UTF-8"?>\n<testsuite name="desktop.%s" tests="1" failures="1"><testcase classname="desktop.%s" name="window tests"><failure message="%s"/></testcase></testsuite>\n' "$1" "$1" "$2" \
    > "$RESULTS_DIR/desktop.$1.xml"
  echo "desktop $1: $2"
  exit 1
}

source tests/lib/display.sh
# One window script on a display of its own (stopped when its shell ends), its lines kept.
window_script() {  # results name, script, its arguments...
  local name=$1 script=$2
  shift 2
  start_private_display "$RESULTS_DIR/desktop.$name.xvfb.log" || window_failure "$name" "Xvfb did not start"
  timeout 2400 node "$script" "$build" "$RESULTS_DIR/desktop.$name.xml" "$@"
}

# The two scripts share nothing (each host its own home and folders): they run side by side.
window_script window tests/desktop/window-tests.mjs "$RESULTS_DIR/desktop-window.png" \
  > "$RESULTS_DIR/desktop.window.log" 2>&1 &
window=$!
window_script app-window tests/desktop/app-window-tests.mjs > "$RESULTS_DIR/desktop.app-window.log" 2>&1 &
app_window=$!
wait "$window" || status=1
wait "$app_window" || status=1
cat "$RESULTS_DIR/desktop.window.log" "$RESULTS_DIR/desktop.app-window.log"
exit $status
