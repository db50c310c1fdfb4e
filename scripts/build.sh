#!/usr/bin/env bash
# Builds the web application (when present) and the native host into the build folder.
set -euo pipefail
BUILD_DIR=${1:-build}
JOBS=${2:-$(nproc)}
cd "$(dirname "$0")/.."

if [ -f package.json ]; then
  if [ ! -d node_modules ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
    npm ci --no-audit --no-fund --loglevel=error
  fi
  # The web build serves the desktop package of this build folder when one was made.
  VARNELO_PACKAGE_DIR="$BUILD_DIR" npm run --silent build
fi

cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$BUILD_DIR" -j "$JOBS"
