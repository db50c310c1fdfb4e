#!/usr/bin/env bash
# Persistence in the real desktop window under a private Xvfb display: the app's workspace
# start screen, saves, backups and restores through the host, an edit saved as the window
# closes, a second window refused while the first keeps saving, a 50 MB workspace saved and
# opened after a restart, a damaged workspace kept.
set -uo pipefail
cd "$(dirname "$0")/../.."
build="$VARNELO_BUILD_DIR"
source tests/lib/display.sh
if ! start_private_display "$RESULTS_DIR/desktop-persistence.xvfb.log"; then
  printf '<?xml version="1.0" encoding="UTF-8"?>\n<testsuite name="desktop-persistence.window" tests="1" failures="1"><testcase classname="desktop-persistence.window" name="window tests"><failure message="Xvfb did not start"/></testcase></testsuite>\n' \
    > "$RESULTS_DIR/desktop-persistence.xml"
  exit 1
fi
timeout 900 node tests/desktop-persistence/window-tests.mjs "$build" "$RESULTS_DIR/desktop-persistence.xml"
