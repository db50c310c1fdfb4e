#!/usr/bin/env bash
# Builds the Debian package of the desktop app from a finished build folder, then rebuilds
# the web application so it serves the package at the start screen's download link.
# Prints the package's path on the last line.
set -euo pipefail
BUILD_DIR=${1:-build}
cd "$(dirname "$0")/.."
BUILD_DIR=$(cd "$BUILD_DIR" && pwd)

log="$BUILD_DIR/package.log"
if ! (cd "$BUILD_DIR" && cpack -G DEB) > "$log" 2>&1; then
  tail -n 20 "$log" >&2
  exit 1
fi
deb=$(sed -n 's/^CPack: - package: \(.*\.deb\) generated\.$/\1/p' "$log" | tail -n 1)
[ -f "$deb" ] || { echo "cpack reported no package (see $log)" >&2; exit 1; }

if [ -f package.json ]; then
  VARNELO_PACKAGE_DIR="$BUILD_DIR" npx vite build --logLevel error >> "$log" 2>&1 ||
    { tail -n 20 "$log" >&2; exit 1; }
fi
echo "$deb"
