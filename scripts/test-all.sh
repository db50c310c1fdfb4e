#!/usr/bin/env bash
# Runs every test suite (tests/*/suite.sh), each writing JUnit XML into the results
# folder, then prints one line "N passed, N failed" over all of them.
# Suites are independent (free ports, private displays, their own temporary folders), so a
# few run side by side: VARNELO_TEST_JOBS of them (by default one for every three cores, and
# two on a machine of two to five: the browser suites spend much of their time waiting on
# pages), the longest first. Each suite's output is printed whole when it ends.
set -uo pipefail
BUILD_DIR=${1:-build}
cd "$(dirname "$0")/.."
export VARNELO_BUILD_DIR="$(cd "$BUILD_DIR" && pwd)"
export RESULTS_DIR="$VARNELO_BUILD_DIR/test-results"
rm -rf "$RESULTS_DIR"
mkdir -p "$RESULTS_DIR"

cores=$(nproc)
jobs=${VARNELO_TEST_JOBS:-$(( cores >= 6 ? cores / 3 : (cores >= 2 ? 2 : 1) ))}

# Longest first, so the last suite to start is a short one; any other suite follows. Longest on
# a small machine, where the order counts most: there the WebDAV suite and the unit tests take
# longer than the browser suites.
order=(webdav web e2e desktop journey desktop-persistence e2e-persistence style native desktop-channels rooms)
# Suites that rewrite what the others read (the package suite builds dist/ again) run alone,
# after every other suite has ended.
alone=(package)
suites=()
for name in "${order[@]}"; do [ -f "tests/$name/suite.sh" ] && suites+=("$name"); done
for suite in tests/*/suite.sh; do
  name=$(basename "$(dirname "$suite")")
  [[ " ${suites[*]} ${alone[*]} " == *" $name "* ]] || suites+=("$name")
done

# Each suite runs within its own budget (seconds; VARNELO_SUITE_BUDGET sets one for all): a
# suite still running at its end is stopped with everything it started, counted as one failed
# test that says so, and the run goes on with the others instead of waiting on it. On a
# machine of two to five cores two suites share them, and each takes about twice as long as
# where it has cores of its own: there the budgets are twice as long too.
declare -A budget=([e2e]=1800 [journey]=1500 [desktop]=1500 [e2e-persistence]=1200
  [desktop-persistence]=1500 [desktop-channels]=1200 [webdav]=1200 [web]=1200 [package]=1200)
budget_scale=$(( cores >= 6 ? 1 : 2 ))
budget_of() { echo "${VARNELO_SUITE_BUDGET:-$(( ${budget[$1]:-900} * budget_scale ))}"; }

declare -A started_at
crashed=()
over_budget=()
running=0
finish() {  # pid of a suite that ended, its exit status
  local name=${suite_of[$1]} status=$2
  echo "== suite $name ($((SECONDS - started_at[$name])) s)"
  cat "$RESULTS_DIR/$name.suite.log"
  # timeout's own statuses: stopped with TERM (124), or with KILL when TERM was not enough.
  if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
    local text="suite $name stopped after its budget of $(budget_of "$name") s"
    echo "$text"
    over_budget+=("$name")
    printf '<?xml version="1.0" encoding="UTF-8"?>\n<testsuite name="%s.budget" tests="1" failures="1"><testcase classname="%s" name="runs within its budget"><failure message="%s"/></testcase></testsuite>\n' \
      "$name" "$name" "$text" > "$RESULTS_DIR/$name.budget.xml"
  fi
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
  timeout --kill-after=60 "$(budget_of "$1")" bash "tests/$1/suite.sh" > "$RESULTS_DIR/$1.suite.log" 2>&1 &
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
[ ${#over_budget[@]} -eq 0 ] || echo "past their budget: ${over_budget[*]}"

node scripts/sum-junit.mjs "$RESULTS_DIR" "${crashed[@]}"
