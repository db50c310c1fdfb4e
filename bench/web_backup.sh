#!/usr/bin/env bash
# Full backup and restore of a 50 MB project in the browser (time, JS heap), beside the
# host's create_backup of the same database. Prints figures only.
set -euo pipefail
cd "$(dirname "$0")/.."
[ -f dist/index.html ] || npm run --silent build > /dev/null
export VARNELO_BUILD_DIR=${VARNELO_BUILD_DIR:-$(pwd)/build}
node bench/web_backup.mjs
