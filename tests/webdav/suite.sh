#!/usr/bin/env bash
# WebDAV sync against a real server: lighttpd with mod_webdav (and HTTPS with a test CA) on
# 127.0.0.1 behind the fault proxy; the native engine and command (GoogleTest).
set -uo pipefail
cd "$(dirname "$0")/../.."
RESULTS_DIR=${RESULTS_DIR:-$(mktemp -d)}
mkdir -p "$RESULTS_DIR"
info=$(mktemp)
exec 9> >(DAV_TLS=1 DAV_USERS='[{"user":"demo","pass":"demo"},{"user":"ana","pass":"cláve-ñ€"}]' \
  node tests/webdav/serve.mjs > "$info" 2> "$RESULTS_DIR/webdav-server.log")
for _ in $(seq 1 100); do [ -s "$info" ] && break; sleep 0.1; done
if [ ! -s "$info" ]; then
  echo "the test WebDAV server did not start"
  cat "$RESULTS_DIR/webdav-server.log"
  exit 1
fi
field() { node -e "process.stdout.write(String(JSON.parse(require('fs').readFileSync('$info','utf8'))['$1']))"; }
export VARNELO_DAV_URL=$(field url) VARNELO_DAV_ROOT=$(field root)
export VARNELO_DAV_HTTPS_URL=$(field httpsUrl) VARNELO_DAV_CA=$(field caCert)
"$VARNELO_BUILD_DIR/tests/native/dav_tests" --gtest_output="xml:$RESULTS_DIR/webdav-native.xml" \
  > "$RESULTS_DIR/webdav-native.log" 2>&1
status=$?
tail -n 3 "$RESULTS_DIR/webdav-native.log"
[ $status -eq 0 ] || grep -E "^\[  FAILED  \]|Failure|Expected|Which is|error" "$RESULTS_DIR/webdav-native.log" | head -n 40
exec 9>&-
rm -f "$info"
exit $status
