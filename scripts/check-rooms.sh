#!/usr/bin/env bash
# Fails when a native source reaches into another room's inner header or into a room
# above its own. Rooms stand on floors, bottom to top:
#   base < workspace < sync < commands < app < window < main
# A room is reached only through its entry, src/<room>/<room>.hpp; base is the floor of
# small shared helpers, each header an entry of its own. Nothing includes main.
# Usage: check-rooms.sh [source root, default src]
set -uo pipefail
root=${1:-"$(dirname "$0")/../src"}
floors="base workspace sync commands app window main"

floor_of() {
  local i=0 room
  for room in $floors; do
    [ "$room" = "$1" ] && { echo $i; return; }
    i=$((i + 1))
  done
  echo -1
}

faults=0
fault() {
  echo "$1: $2"
  faults=$((faults + 1))
}

while IFS= read -r file; do
  rel=${file#"$root"/}
  room=${rel%%/*}
  [ "$room" = "$rel" ] && { fault "$rel" "sits outside any room"; continue; }
  own=$(floor_of "$room")
  [ "$own" -lt 0 ] && { fault "$rel" "room $room has no floor (add it to scripts/check-rooms.sh)"; continue; }
  while IFS= read -r line; do
    number=${line%%:*}
    target=$(sed -E 's/^[0-9]+:[[:space:]]*#[[:space:]]*include[[:space:]]*"([^"]*)".*/\1/' <<<"$line")
    case $target in */*) ;; *) continue ;; esac
    other=${target%%/*}
    [ "$other" = "$room" ] && continue
    where="$rel:$number"
    theirs=$(floor_of "$other")
    if [ "$theirs" -lt 0 ]; then
      fault "$where" "includes $target from unknown room $other"
    elif [ "$theirs" -ge "$own" ]; then
      fault "$where" "includes $target from room $other, which does not stand below $room"
    elif [ "$other" != base ] && [ "$target" != "$other/$other.hpp" ]; then
      fault "$where" "includes $target, an inner header of $other (use $other/$other.hpp)"
    fi
  done < <(grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file")
done < <(find "$root" -type f \( -name '*.cpp' -o -name '*.hpp' -o -name '*.h' -o -name '*.cc' \) | sort)

if [ "$faults" -gt 0 ]; then
  echo "$faults include(s) cross a room's wall"
  exit 1
fi
echo "rooms: every include goes through an entry and down"
