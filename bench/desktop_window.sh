#!/usr/bin/env bash
# The real desktop window under a private Xvfb display: start-up to the welcome card and to the
# layout beside a blank page in a web context of the app's own kind, and the page's save (as
# Guardar runs it, also 2 s after start-up) and open of a small and a large workspace beside
# cp + sync, and how long the window leaves the page unanswered during the large save.
# Alone: bash bench/desktop_window.sh (VARNELO_BUILD_DIR, BENCH_RUNS as in the .mjs).
set -uo pipefail
cd "$(dirname "$0")/.."
build="${VARNELO_BUILD_DIR:-build}"
[ -x "$build/varnelo-app-test-host" ] || { echo "desktop_window: $build/varnelo-app-test-host not built"; exit 1; }
source tests/lib/display.sh
start_private_display /dev/null >/dev/null || { echo "desktop_window: Xvfb did not start"; exit 1; }
node bench/desktop_window.mjs "$build"
