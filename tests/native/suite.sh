#!/usr/bin/env bash
# Native GoogleTest suites.
set -uo pipefail
mkdir -p "$RESULTS_DIR"
"$VARNELO_BUILD_DIR/tests/native/native_tests" --gtest_output="xml:$RESULTS_DIR/native.xml" \
  > "$RESULTS_DIR/native.log" 2>&1
status=$?
tail -n 3 "$RESULTS_DIR/native.log"
[ $status -eq 0 ] || grep -E "^\[  FAILED  \]" "$RESULTS_DIR/native.log" | head -n 40
exit $status
