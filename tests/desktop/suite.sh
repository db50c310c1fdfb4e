#!/usr/bin/env bash
# Desktop host: unit tests of the asset table, bundler and capability set, then the
# real window under a private Xvfb display (started and stopped here).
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

# WebKit's process sandbox needs working user namespaces; some containers have none.
if ! timeout 10 bwrap --unshare-all --die-with-parent --ro-bind / / true >/dev/null 2>&1; then
  echo "desktop window: bubblewrap cannot run here, web process sandbox disabled for the tests"
  export WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1
fi
export WEBKIT_DISABLE_DMABUF_RENDERER=1

display_file=$(mktemp)
Xvfb -displayfd 3 -screen 0 1400x900x24 -nolisten tcp 3>"$display_file" \
  > "$RESULTS_DIR/desktop.xvfb.log" 2>&1 &
xvfb_pid=$!
trap 'kill "$xvfb_pid" 2>/dev/null; rm -f "$display_file"' EXIT
for _ in $(seq 1 100); do
  [ -s "$display_file" ] && break
  kill -0 "$xvfb_pid" 2>/dev/null || break
  sleep 0.1
done
[ -s "$display_file" ] || window_failure "Xvfb did not start"
export DISPLAY=":$(head -n 1 "$display_file")"

timeout 900 node tests/desktop/window-tests.mjs "$build" "$RESULTS_DIR/desktop.window.xml" \
  "$RESULTS_DIR/desktop-window.png" || status=1
exit $status
