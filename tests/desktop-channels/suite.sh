#!/usr/bin/env bash
# The channel manager in the real desktop window under a private Xvfb display: from the app's
# own origin a user adds a feed of the stub worker and synchronises it twice.
set -uo pipefail
cd "$(dirname "$0")/../.."
build="$VARNELO_BUILD_DIR"
source tests/lib/display.sh
start_window_display desktop-channels
timeout 2400 node tests/desktop-channels/window-tests.mjs "$build" "$RESULTS_DIR/desktop-channels.xml"
