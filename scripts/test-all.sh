#!/usr/bin/env bash
# Runs every test suite (tests/*/suite.sh), each writing JUnit XML into the results
# folder, then prints one line "N passed, N failed" over all of them.
set -uo pipefail
BUILD_DIR=${1:-build}
cd "$(dirname "$0")/.."
export VARNELO_BUILD_DIR="$(cd "$BUILD_DIR" && pwd)"
export RESULTS_DIR="$VARNELO_BUILD_DIR/test-results"
rm -rf "$RESULTS_DIR"
mkdir -p "$RESULTS_DIR"

crashed=()
for suite in tests/*/suite.sh; do
  name=$(basename "$(dirname "$suite")")
  echo "== suite $name"
  if ! bash "$suite"; then
    crashed+=("$name")
  fi
done

node scripts/sum-junit.mjs "$RESULTS_DIR" "${crashed[@]}"
