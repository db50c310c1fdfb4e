#!/usr/bin/env bash
# The channel manager in the real desktop window under a private Xvfb display: from the app's
# own origin a user adds a feed of the stub worker and synchronises it twice.
set -uo pipefail
cd "$(dirname "$0")/../.."
build="$VARNELO_BUILD_DIR"
source tests/lib/display.sh
if ! start_private_display "$RESULTS_DIR/desktop-channels.xvfb.log"; then
  printf '<?xml version="1.0" encoding="UTF-8"?>\n<testsuite name="desktop-channels.window" tests="1" failures="1"><testcase classname="desktop-channels.window" name="window tests"><failure message="Xvfb did not start"/></testcase></testsuite>\n' \
    > "$RESULTS_DIR/desktop-channels.xml"
  exit 1
fi
timeout 600 node tests/desktop-channels/window-tests.mjs "$build" "$RESULTS_DIR/desktop-channels.xml"
