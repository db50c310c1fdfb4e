#!/usr/bin/env bash
# Browser end to end: the built app (dist/) on 127.0.0.1, Debian's chromium headless.
set -uo pipefail
cd "$(dirname "$0")/../.."
source tests/lib/node-suite.sh
run_node_suite e2e 900000 tests/e2e/*.test.mjs
