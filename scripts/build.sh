#!/usr/bin/env bash
# Builds the web application (when present) and the native host into the build folder.
#   build.sh [build-dir] [jobs] [native target...]   (no target: every target, tests included)
set -euo pipefail
BUILD_DIR=${1:-build}
JOBS=${2:-$(nproc)}
TARGETS=("${@:3}")
cd "$(dirname "$0")/.."

if [ -f package.json ]; then
  if [ ! -d node_modules ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
    npm ci --no-audit --no-fund --loglevel=error
  fi
  # The web build serves the desktop package of this build folder when one was made.
  VARNELO_PACKAGE_DIR="$BUILD_DIR" npm run --silent build
fi

# The fixture host serves the OCR worker and core beside the language data, as the app does.
OCR_SCRIPTS=()
if [ -f node_modules/tesseract.js/dist/worker.min.js ] && [ -f node_modules/tesseract.js-core/tesseract-core.wasm.js ]; then
  mkdir -p "$BUILD_DIR/ocr-scripts"
  cp -p node_modules/tesseract.js/dist/worker.min.js node_modules/tesseract.js-core/tesseract-core.wasm.js \
    "$BUILD_DIR/ocr-scripts/"
  OCR_SCRIPTS=(-DVARNELO_OCR_SCRIPTS_DIR="$(cd "$BUILD_DIR/ocr-scripts" && pwd)")
fi
# One language folder for the web build and the host (Debian's unless told).
if [ -n "${VARNELO_TESSDATA_DIR:-}" ]; then OCR_SCRIPTS+=(-DVARNELO_TESSDATA_DIR="$VARNELO_TESSDATA_DIR"); fi

cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=Release "${OCR_SCRIPTS[@]}" >/dev/null
if [ ${#TARGETS[@]} -gt 0 ]; then
  cmake --build "$BUILD_DIR" -j "$JOBS" --target "${TARGETS[@]}"
else
  cmake --build "$BUILD_DIR" -j "$JOBS"
fi
