#!/usr/bin/env bash
# Starts Varnelo: the desktop window when there is a display, else serves the web
# application for a browser on 127.0.0.1.
set -euo pipefail
BUILD_DIR=${1:-build}
cd "$(dirname "$0")/.."
if [ -x "$BUILD_DIR/varnelo" ] && [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec "$BUILD_DIR/varnelo"
fi
if [ ! -f dist/index.html ]; then
  echo "The web application is not built (dist/index.html missing)." >&2
  exit 1
fi
echo "No desktop display: serving the web application for a browser." >&2
exec node scripts/serve-dist.mjs --port "${PORT:-4173}"
