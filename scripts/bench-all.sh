#!/usr/bin/env bash
# Runs every benchmark (bench/*.sh); each prints its own figures.
set -euo pipefail
BUILD_DIR=${1:-build}
cd "$(dirname "$0")/.."
export VARNELO_BUILD_DIR="$(cd "$BUILD_DIR" && pwd)"
for b in bench/*.sh; do
  echo "== bench $(basename "$b" .sh)"
  bash "$b"
done
