#!/usr/bin/env bash
# Code conventions: types (tsc), lint (ESLint), format (Prettier, clang-format).
# Each check is one test case in $RESULTS_DIR/style.xml; any finding fails it.
set -uo pipefail
cd "$(dirname "$0")/../.."
RESULTS_DIR=${RESULTS_DIR:-$(mktemp -d)}
mkdir -p "$RESULTS_DIR"

cases=()
failed=0
check() { # name, command...
  local name=$1 log="$RESULTS_DIR/style-$1.log"
  shift
  local start=$SECONDS
  if "$@" > "$log" 2>&1; then
    echo "ok   $name"
    cases+=("<testcase classname=\"style\" name=\"$name\" time=\"$((SECONDS - start))\"/>")
  else
    echo "FAIL $name (see $log)"
    tail -n 15 "$log"
    failed=$((failed + 1))
    local first
    first=$(head -n 3 "$log" | tr -d '<>&"' | tr '\n' ' ')
    cases+=("<testcase classname=\"style\" name=\"$name\" time=\"$((SECONDS - start))\"><failure message=\"$first\"/></testcase>")
  fi
}

cxx_files() { git ls-files -- 'src/*.cpp' 'src/*.hpp' 'tests/*.cpp' 'tests/*.hpp' 'tools/*.cpp'; }

check typescript npx --no-install tsc --noEmit -p tsconfig.json
check eslint npx --no-install eslint --max-warnings=0 .
check prettier npx --no-install prettier --check .
check clang-format bash -c "$(declare -f cxx_files); cxx_files | xargs clang-format --dry-run -Werror"

printf '<?xml version="1.0" encoding="UTF-8"?>\n<testsuite name="style" tests="%d" failures="%d">%s</testsuite>\n' \
  "${#cases[@]}" "$failed" "${cases[*]}" > "$RESULTS_DIR/style.xml"
[ "$failed" -eq 0 ]
