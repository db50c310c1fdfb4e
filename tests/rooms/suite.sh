#!/usr/bin/env bash
# Room walls of the native sources: the real tree passes scripts/check-rooms.sh, and a
# small tree with one crossing of each kind fails it, naming the line.
set -uo pipefail
cd "$(dirname "$0")/../.."
RESULTS_DIR=${RESULTS_DIR:-$(mktemp -d)}
mkdir -p "$RESULTS_DIR"
check=scripts/check-rooms.sh
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

cases=()
failures=0
record() {  # name, failure text ("" when it passed)
  local name=$1 failure=$2
  if [ -z "$failure" ]; then
    echo "ok   $name"
    cases+=("<testcase classname=\"rooms\" name=\"$name\"/>")
  else
    echo "FAIL $name: $failure"
    failure=$(sed -e 's/&/\&amp;/g; s/</\&lt;/g; s/>/\&gt;/g; s/"/\&quot;/g' <<<"$failure")
    cases+=("<testcase classname=\"rooms\" name=\"$name\"><failure message=\"$failure\"/></testcase>")
    failures=$((failures + 1))
  fi
}

out=$(bash "$check" src 2>&1)
record "src: every include goes through an entry and down" "$([ $? -eq 0 ] || echo "$out")"

# A small tree that passes: entries, base helpers, includes inside a room.
tree() {
  local dir=$scratch/$1
  rm -rf "$dir"
  mkdir -p "$dir"/{base,workspace,commands,app,window,main}
  printf '#pragma once\n' > "$dir/base/base.files.hpp"
  printf '#pragma once\n#include "base/base.files.hpp"\n' > "$dir/workspace/workspace.hpp"
  printf '#pragma once\n#include "workspace/workspace.open_lock.hpp"\n' > "$dir/workspace/workspace.open_lock.hpp"
  printf '#pragma once\n#include "workspace/workspace.hpp"\n' > "$dir/commands/commands.hpp"
  printf '#pragma once\n#include "commands/commands.hpp"\n' > "$dir/app/app.hpp"
  printf '#include "app/app.hpp"\n#include "base/base.files.hpp"\n#include "window/window.hpp"\n' \
    > "$dir/window/window.main.cpp"
  printf '#pragma once\n' > "$dir/window/window.hpp"
  printf '#include <cstdio>\n#include "window/window.hpp"\n#include "app/app.hpp"\n' > "$dir/main/main.cpp"
  echo "$dir"
}

clean=$(tree clean)
out=$(bash "$check" "$clean" 2>&1)
record "a tree of entries and downward includes passes" "$([ $? -eq 0 ] || echo "$out")"

# name | file to add a line to | the line | words the report must hold
while IFS='|' read -r name file line expected; do
  dir=$(tree "case")
  mkdir -p "$(dirname "$dir/$file")"
  printf '%s\n' "$line" >> "$dir/$file"
  out=$(bash "$check" "$dir" 2>&1)
  status=$?
  failure=""
  if [ $status -eq 0 ]; then
    failure="passed: $out"
  elif ! grep -qF -- "$expected" <<<"$out"; then
    failure="report lacks \"$expected\": $out"
  fi
  record "$name" "$failure"
done <<'CASES'
an inner header of a lower room fails|window/window.main.cpp|#include "workspace/workspace.open_lock.hpp"|window/window.main.cpp:4: includes workspace/workspace.open_lock.hpp, an inner header of workspace
an entry of a higher room fails|commands/commands.hpp|#include "app/app.hpp"|commands/commands.hpp:3: includes app/app.hpp from room app, which does not stand below commands
main is included by nothing|window/window.hpp|#include "main/main.hpp"|includes main/main.hpp from room main
an unknown room fails|app/app.hpp|#include "mail/mail.hpp"|from unknown room mail
a file outside any room fails|stray.cpp|#include "app/app.hpp"|stray.cpp: sits outside any room
a room without a floor fails|extra/extra.hpp|#pragma once|room extra has no floor
CASES

{
  printf '<?xml version="1.0" encoding="UTF-8"?>\n'
  printf '<testsuite name="rooms" tests="%d" failures="%d">\n' "${#cases[@]}" "$failures"
  printf '%s\n' "${cases[@]}"
  printf '</testsuite>\n'
} > "$RESULTS_DIR/rooms.xml"
[ $failures -eq 0 ]
