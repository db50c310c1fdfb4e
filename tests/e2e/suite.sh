#!/usr/bin/env bash
# Browser end to end: the built app (dist/) on 127.0.0.1, Debian's chromium headless.
set -uo pipefail
cd "$(dirname "$0")/../.."
source tests/lib/node-suite.sh
# Each file starts its own server and browser with a fresh profile, so files run side by side:
# one for every two cores (VARNELO_E2E_JOBS to choose), the longest first.
cores=$(nproc)
export NODE_SUITE_JOBS=${VARNELO_E2E_JOBS:-$(( cores / 2 > 0 ? cores / 2 : 1 ))}
run_node_suite e2e 900000 tests/e2e/*.test.mjs
