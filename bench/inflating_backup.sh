#!/usr/bin/env bash
# A backup whose database entry inflates 1 MB to 1 GiB, restored by the host and in Chromium,
# beside a real database's backup of about the same compressed size: time and peak memory of
# each, and what the user is told. Prints figures only.
set -euo pipefail
cd "$(dirname "$0")/.."
[ -f dist/index.html ] || npm run --silent build > /dev/null
export VARNELO_BUILD_DIR=${VARNELO_BUILD_DIR:-$(pwd)/build}
node bench/inflating_backup.mjs
