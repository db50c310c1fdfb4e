#!/usr/bin/env bash
# Persistence in the real desktop window under a private Xvfb display: the app's workspace
# start screen, saves, backups and restores through the host, a damaged workspace kept.
set -uo pipefail
cd "$(dirname "$0")/../.."
build="$VARNELO_BUILD_DIR"
if ! timeout 10 bwrap --unshare-all --die-with-parent --ro-bind / / true >/dev/null 2>&1; then
  export WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1
fi
export WEBKIT_DISABLE_DMABUF_RENDERER=1
display_file=$(mktemp)
Xvfb -displayfd 3 -screen 0 1400x900x24 -nolisten tcp 3>"$display_file" \
  > "$RESULTS_DIR/desktop-persistence.xvfb.log" 2>&1 &
xvfb_pid=$!
trap 'kill "$xvfb_pid" 2>/dev/null; rm -f "$display_file"' EXIT
for _ in $(seq 1 100); do
  [ -s "$display_file" ] && break
  kill -0 "$xvfb_pid" 2>/dev/null || break
  sleep 0.1
done
if [ ! -s "$display_file" ]; then
  printf '<?xml version="1.0" encoding="UTF-8"?>\n<testsuite name="desktop-persistence.window" tests="1" failures="1"><testcase classname="desktop-persistence.window" name="window tests"><failure message="Xvfb did not start"/></testcase></testsuite>\n' \
    > "$RESULTS_DIR/desktop-persistence.xml"
  exit 1
fi
export DISPLAY=":$(head -n 1 "$display_file")"
timeout 600 node tests/desktop-persistence/window-tests.mjs "$build" "$RESULTS_DIR/desktop-persistence.xml"
