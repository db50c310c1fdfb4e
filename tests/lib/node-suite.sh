# Sourced by the browser suites: runs node:test files against the built app.
# run_node_suite NAME TIMEOUT_MS FILES... (TIMEOUT_MS bounds each test, a hang guard) — JUnit into $RESULTS_DIR/NAME.xml, a summary on
# stdout, and the runner's exit status. NODE_SUITE_JOBS files run side by side (one unless told):
# only for files that share nothing (each its own server, browser profile and folders).

run_node_suite() {
  local name=$1 timeout_ms=$2
  shift 2
  RESULTS_DIR=${RESULTS_DIR:-$(mktemp -d)}
  export RESULTS_DIR
  mkdir -p "$RESULTS_DIR"
  if [ ! -f dist/index.html ]; then
    npm run --silent build > "$RESULTS_DIR/$name-build.log" 2>&1 ||
      { tail -n 20 "$RESULTS_DIR/$name-build.log"; return 1; }
  fi
  node --test --test-concurrency="${NODE_SUITE_JOBS:-1}" --test-timeout="$timeout_ms" \
    --test-reporter=spec --test-reporter-destination=stdout \
    --test-reporter=junit --test-reporter-destination="$RESULTS_DIR/$name.xml" \
    "$@" > "$RESULTS_DIR/$name.log" 2>&1
  local status=$?
  grep -E "^ℹ (tests|pass|fail)|✖" "$RESULTS_DIR/$name.log" | head -n 30
  echo "screenshots: $RESULTS_DIR/$name-screens"
  return $status
}
