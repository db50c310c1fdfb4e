#!/usr/bin/env bash
# Runs every test suite (tests/*/suite.sh), each writing JUnit XML into the results
# folder, then prints one line "N passed, N failed" over all of them.
# Suites are independent (free ports, private displays, their own temporary folders), so a
# few run side by side: VARNELO_TEST_JOBS of them (by default one for every three cores, at
# least one), the longest first. Each suite's output is printed whole when it ends.
set -uo pipefail
BUILD_DIR=${1:-build}
cd "$(dirname "$0")/.."
export VARNELO_BUILD_DIR="$(cd "$BUILD_DIR" && pwd)"
export RESULTS_DIR="$VARNELO_BUILD_DIR/test-results"
rm -rf "$RESULTS_DIR"
mkdir -p "$RESULTS_DIR"

cores=$(nproc)
jobs=${VARNELO_TEST_JOBS:-$(( cores / 3 > 0 ? cores / 3 : 1 ))}

# Longest first, so the last suite to start is a short one; any other suite follows.
order=(e2e journey desktop e2e-persistence desktop-persistence web webdav desktop-channels native style rooms)
# Suites that rewrite what the others read (the package suite builds dist/ again) run alone,
# after every other suite has ended.
alone=(package)
suites=()
for name in "${order[@]}"; do [ -f "tests/$name/suite.sh" ] && suites+=("$name"); done
for suite in tests/*/suite.sh; do
  name=$(basename "$(dirname "$suite")")
  [[ " ${suites[*]} ${alone[*]} " == *" $name "* ]] || suites+=("$name")
done

declare -A started_at
crashed=()
running=0
finish() {  # pid of a suite that ended, its exit status
  local name=${suite_of[$1]} status=$2
  echo "== suite $name ($((SECONDS - started_at[$name])) s)"
  cat "$RESULTS_DIR/$name.suite.log"
  [ "$status" -eq 0 ] || crashed+=("$name")
  running=$((running - 1))
}
declare -A suite_of
wait_one() {
  local pid status
  wait -n -p pid
  status=$?
  finish "$pid" "$status"
}

start_suite() {
  started_at[$1]=$SECONDS
  bash "tests/$1/suite.sh" > "$RESULTS_DIR/$1.suite.log" 2>&1 &
  suite_of[$!]=$1
  running=$((running + 1))
}

echo "running ${#suites[@]} suites, $jobs at a time, then ${#alone[@]} alone"
for name in "${suites[@]}"; do
  while [ "$running" -ge "$jobs" ]; do wait_one; done
  start_suite "$name"
done
while [ "$running" -gt 0 ]; do wait_one; done
for name in "${alone[@]}"; do
  [ -f "tests/$name/suite.sh" ] || continue
  start_suite "$name"
  wait_one
done
echo "all suites: $SECONDS s"

node scripts/sum-junit.mjs "$RESULTS_DIR" "${crashed[@]}"
