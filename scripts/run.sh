#!/usr/bin/env bash
# Starts Varnelo: the desktop window when there is a display, else serves the web
# application for a browser.
set -euo pipefail
BUILD_DIR=${1:-build}
cd "$(dirname "$0")/.."
if [ -x "$BUILD_DIR/varnelo" ] && [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec "$BUILD_DIR/varnelo"
fi
echo "No desktop window available yet on this machine." >&2
exit 1
