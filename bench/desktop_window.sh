#!/usr/bin/env bash
# The real desktop window under a private Xvfb display: start-up to the layout beside a blank
# WebKitGTK page, and the page's save and open of a large workspace beside cp + sync.
set -uo pipefail
cd "$(dirname "$0")/.."
build="${VARNELO_BUILD_DIR:-build}"
[ -x "$build/varnelo-app-test-host" ] || { echo "desktop_window: $build/varnelo-app-test-host not built"; exit 1; }
source tests/lib/display.sh
start_private_display /dev/null >/dev/null || { echo "desktop_window: Xvfb did not start"; exit 1; }
node bench/desktop_window.mjs "$build"
