#!/usr/bin/env bash
# The settings page on an empty and on a 50 MB project in Chromium: navigation to its first
# tab, "Guardar Cambios" to the saved row, "Preparar Backup Completo" to the download (time,
# JS heap). Prints figures only.
set -euo pipefail
cd "$(dirname "$0")/.."
[ -f dist/index.html ] || npm run --silent build > /dev/null
node bench/settings_page.mjs
