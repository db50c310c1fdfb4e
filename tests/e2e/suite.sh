#!/usr/bin/env bash
# Browser end to end: the built app (dist/) on 127.0.0.1, Debian's chromium headless.
set -uo pipefail
cd "$(dirname "$0")/../.."
source tests/lib/node-suite.sh
# Each file starts its own server and browser with a fresh profile, so files run side by side:
# one for every three cores, and two on a machine of two to five (a file spends much of its
# time waiting on the page, so two share two cores well); VARNELO_E2E_JOBS to choose. The
# longest start first.
cores=$(nproc)
export NODE_SUITE_JOBS=${VARNELO_E2E_JOBS:-$(( cores >= 6 ? cores / 3 : (cores >= 2 ? 2 : 1) ))}
# The files that take longest start first, so the last to start are short ones.
first=(sync-exchange sweep site-builder bookings calendar inbox checkin settings channels importers)
files=()
for name in "${first[@]}"; do [ -f "tests/e2e/$name.test.mjs" ] && files+=("tests/e2e/$name.test.mjs"); done
for file in tests/e2e/*.test.mjs; do
  [[ " ${files[*]} " == *" $file "* ]] || files+=("$file")
done
run_node_suite e2e 900000 "${files[@]}"
