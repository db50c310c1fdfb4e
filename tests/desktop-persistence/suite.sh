#!/usr/bin/env bash
# Persistence in the real desktop window under a private Xvfb display: the app's workspace
# start screen, saves, backups and restores through the host, an edit saved as the window
# closes, a second window refused while the first keeps saving, a 50 MB workspace saved and
# opened after a restart, a damaged workspace kept.
set -uo pipefail
cd "$(dirname "$0")/../.."
build="$VARNELO_BUILD_DIR"
source tests/lib/display.sh
start_window_display desktop-persistence
timeout 2400 node tests/desktop-persistence/window-tests.mjs "$build" "$RESULTS_DIR/desktop-persistence.xml"
