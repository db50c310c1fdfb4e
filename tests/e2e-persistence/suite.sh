#!/usr/bin/env bash
# Persistence end to end: the linked project file and the backup vault in Chromium, and the
# desktop flows (workspace, backups, restores) against the real host commands.
set -uo pipefail
cd "$(dirname "$0")/../.."
source tests/lib/node-suite.sh
# Each file has its own server, browser profile and folders: they run side by side, as the
# browser suite's files do (VARNELO_E2E_JOBS to choose).
cores=$(nproc)
export NODE_SUITE_JOBS=${VARNELO_E2E_JOBS:-$(( cores >= 6 ? cores / 3 : (cores >= 2 ? 2 : 1) ))}
run_node_suite e2e-persistence 900000 tests/e2e-persistence/*.test.mjs
