#!/usr/bin/env bash
# Persistence end to end: the linked project file and the backup vault in Chromium, and the
# desktop flows (workspace, backups, restores) against the real host commands.
set -uo pipefail
cd "$(dirname "$0")/../.."
source tests/lib/node-suite.sh
run_node_suite e2e-persistence 900000 tests/e2e-persistence/*.test.mjs
