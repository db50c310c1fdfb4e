#!/usr/bin/env bash
# The Linux desktop package: built from the finished build, served at the browser start
# screen's link, installed with apt-get, started under a private Xvfb display, removed.
set -uo pipefail
cd "$(dirname "$0")/../.."
RESULTS_DIR=${RESULTS_DIR:-$(mktemp -d)}
export RESULTS_DIR VARNELO_BUILD_DIR=${VARNELO_BUILD_DIR:-$PWD/build}
mkdir -p "$RESULTS_DIR"

suite_failure() {
  printf '<?xml version="1.0" encoding="UTF-8"?>\n<testsuite name="package" tests="1" failures="1"><testcase classname="package" name="package suite"><failure message="%s"/></testcase></testsuite>\n' "$1" \
    > "$RESULTS_DIR/package.xml"
  echo "package: $1"
  exit 1
}

# One system package: suites of other checkouts on this machine install and remove it too.
exec 9> /tmp/varnelo-package-suite.lock
flock -w 900 9 || suite_failure "another package suite held the lock for 15 minutes"

source tests/lib/display.sh
source tests/lib/node-suite.sh
start_private_display "$RESULTS_DIR/package.xvfb.log" || suite_failure "Xvfb did not start"
run_node_suite package 300000 tests/package/package.test.mjs
