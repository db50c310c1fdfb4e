#!/usr/bin/env bash
# WebDAV sync against real servers on 127.0.0.1, each set up with locks as an owner would:
# lighttpd with mod_webdav, Apache with mod_dav_fs, nginx with dav_ext (these three also with
# HTTPS and a test CA) and rclone's serve webdav. Two parts side by side: the native engine and
# command (GoogleTest) behind the fault proxy, where the tests that kill the server get a
# server of their own; and two devices (browsers in Chromium, windows under a private Xvfb)
# syncing one project through each server started directly (two-devices.test.mjs).
set -uo pipefail
cd "$(dirname "$0")/../.."
RESULTS_DIR=${RESULTS_DIR:-$(mktemp -d)}
mkdir -p "$RESULTS_DIR"

# run_against SERVER NAME GTEST_FILTER [LOCKS: 0 for the server without its locks]
run_against() {
  local server=$1 name=$2 filter=$3 locks=${4:-1} info
  info=$(mktemp)
  exec 9> >(DAV_SERVER=$server DAV_LOCKS=$locks DAV_TLS=1 DAV_USERS='[{"user":"demo","pass":"demo"},{"user":"ana","pass":"cláve-ñ€"}]' \
    node tests/webdav/serve.mjs > "$info" 2> "$RESULTS_DIR/webdav-server-$name.log")
  for _ in $(seq 1 200); do [ -s "$info" ] && break; sleep 0.1; done
  if [ ! -s "$info" ]; then
    echo "the test WebDAV server ($server) did not start"
    cat "$RESULTS_DIR/webdav-server-$name.log"
    exec 9>&-
    return 1
  fi
  field() { node -e "process.stdout.write(String(JSON.parse(require('fs').readFileSync('$info','utf8'))['$1'] ?? ''))"; }
  local status
  (
    export VARNELO_DAV_SERVER=$server VARNELO_DAV_LOCKS=$locks
    export VARNELO_DAV_URL=$(field url) VARNELO_DAV_ROOT=$(field root) VARNELO_DAV_SERVER_PID=$(field serverPid)
    export VARNELO_DAV_HTTPS_URL=$(field httpsUrl) VARNELO_DAV_CA=$(field caCert)
    # Apache serves as "nobody": what the tests put into its folder must stay writable.
    umask 000
    "$VARNELO_BUILD_DIR/tests/native/dav_tests" --gtest_filter="$filter" \
      --gtest_output="xml:$RESULTS_DIR/webdav-native-$name.xml" > "$RESULTS_DIR/webdav-native-$name.log" 2>&1
  )
  status=$?
  echo "$name: $(tail -n 1 "$RESULTS_DIR/webdav-native-$name.log")"
  [ $status -eq 0 ] || grep -E "^\[  FAILED  \]|Failure|Expected|Which is|error" "$RESULTS_DIR/webdav-native-$name.log" | head -n 40
  exec 9>&-
  rm -f "$info"
  return $status
}

overall=0
source tests/lib/display.sh
devices_pid=
if start_private_display "$RESULTS_DIR/webdav-devices.xvfb.log"; then
  [ -f dist/index.html ] || npm run --silent build > "$RESULTS_DIR/webdav-devices-build.log" 2>&1
  # the cases run side by side (VARNELO_SYNC_JOBS), each under its own hang guard that starts
  # when the case does: a time-out of node's own would count the wait for a free slot too, and
  # it stops the whole file on a small machine where the cases take longer than it in sum
  node --test --test-reporter=spec --test-reporter-destination=stdout \
    --test-reporter=junit --test-reporter-destination="$RESULTS_DIR/webdav-devices.xml" \
    tests/webdav/two-devices.test.mjs > "$RESULTS_DIR/webdav-devices.log" 2>&1 &
  devices_pid=$!
else
  echo "two devices: Xvfb did not start"
  overall=1
fi
for server in lighttpd apache nginx rclone; do
  run_against "$server" "$server" '-*ServerKilled*' || overall=1
  run_against "$server" "$server-killed" '*ServerKilled*' || overall=1
done
# lighttpd without its lock database, nginx without a lock zone
for server in lighttpd nginx; do
  run_against "$server" "$server-no-locks" 'DavDevices.*:DavTest.DecisionTables' 0 || overall=1
done
if [ -n "$devices_pid" ]; then
  wait "$devices_pid" || overall=1
  echo "two devices:"
  grep -E "^ℹ (tests|pass|fail)" "$RESULTS_DIR/webdav-devices.log"
  cat "$RESULTS_DIR/webdav-two-devices.txt" 2>/dev/null
fi
exit $overall
