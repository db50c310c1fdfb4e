# Sourced by the desktop suites: a private Xvfb display for the real window.
# start_private_display LOG_FILE — exports DISPLAY, or returns 1 when Xvfb does not start.
# The display is stopped when the suite's shell exits.

start_private_display() {
  # WebKit's process sandbox needs working user namespaces; some containers have none.
  if ! timeout 10 bwrap --unshare-all --die-with-parent --ro-bind / / true >/dev/null 2>&1; then
    echo "bubblewrap cannot run here: web process sandbox disabled for the tests"
    export WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1
  fi
  export WEBKIT_DISABLE_DMABUF_RENDERER=1

  display_file=$(mktemp)
  Xvfb -displayfd 3 -screen 0 1400x900x24 -nolisten tcp 3>"$display_file" > "$1" 2>&1 &
  xvfb_pid=$!
  trap 'kill "$xvfb_pid" 2>/dev/null; rm -f "$display_file"' EXIT
  for _ in $(seq 1 100); do
    [ -s "$display_file" ] && break
    kill -0 "$xvfb_pid" 2>/dev/null || break
    sleep 0.1
  done
  [ -s "$display_file" ] || return 1
  export DISPLAY=":$(head -n 1 "$display_file")"
}

# start_window_display NAME — the same for a suite whose window results go to
# $RESULTS_DIR/NAME.xml (Xvfb's log beside it): when Xvfb does not start, that file says so as
# one failed case and the suite exits 1.
start_window_display() {
  start_private_display "$RESULTS_DIR/$1.xvfb.log" && return 0
  printf '<?xml version="1.0" encoding="UTF-8"?>\n<testsuite name="%s.window" tests="1" failures="1"><testcase classname="%s.window" name="window tests"><failure message="Xvfb did not start"/></testcase></testsuite>\n' "$1" "$1" \
    > "$RESULTS_DIR/$1.xml"
  exit 1
}
