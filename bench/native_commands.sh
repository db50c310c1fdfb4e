#!/usr/bin/env bash
# Native command figures, as ratios to their anchors: save_workspace through varnelo-cmd
# beside cp+sync and open_workspace beside base64 -w0 at 10 and 100 MB, each ratio with the
# most it may be; the save's peak RSS per database byte, its request read from a file and, for
# 100 MB, from a pipe, create_backup beside zip -6
# (time and size), list_backups over 1,000 backups, and calls the host reads only in part
# or refuses. Prints figures; asserts nothing. Alone: VARNELO_BUILD_DIR=build bash bench/native_commands.sh
set -euo pipefail
CMD="$VARNELO_BUILD_DIR/varnelo-cmd"
WORK=$(mktemp -d /tmp/varnelo-bench-XXXXXX)
trap 'rm -rf "$WORK"' EXIT
WS="$WORK/ws"
mkdir -p "$WS"

# Seconds and peak RSS (kB) of one command: the fastest of three runs, each started on a
# quiet disk (the request just written would otherwise still be flushing).
measure() {
  local best="" line
  for _ in 1 2 3; do
    sync
    line=$(/usr/bin/time -f "%e %M" "$@" 2>&1 >/dev/null | tail -n 1)
    if [ -z "$best" ] || awk -v a="${line%% *}" -v b="${best%% *}" 'BEGIN { exit !(a < b) }'; then
      best=$line
    fi
  done
  echo "$best"
}

make_db() { # size in MB -> a file that starts with the SQLite header
  { printf 'SQLite format 3\0'; head -c "$(( $1 * 1024 * 1024 - 16 ))" /dev/urandom; } > "$2"
}

request() { # cmd, json args file part -> request file
  printf '{"cmd":"%s","args":{"path":"%s"%s}}' "$1" "$WS" "$2"
}

echo '{"cmd":"setup_workspace","args":{"path":"'"$WS"'"}}' | "$CMD" >/dev/null

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf (b > 0 ? "%.2f" : "n/a"), (b > 0 ? a / b : 0) }'; }

# Wall seconds of one run (output thrown away), read from the shell's clock.
wall() {
  local t0=$EPOCHREALTIME
  "$@" >/dev/null 2>&1
  local t1=$EPOCHREALTIME
  awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.4f", b - a }'
}
median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
# The median wall seconds of A and of B, taken in turn (A B A B ...) after one of each not
# counted, every run on a quiet disk: a drift of the machine meets both alike. 7 runs each,
# more for short ones (up to 41, about a second of runs): a run of a few milliseconds swings
# by half its time with what else the machine does, the anchor's as much as the tool's.
pair() { # "A command" "B command" -> "a b"
  local a=() b=() i=0 runs=7
  while [ "$i" -le "$runs" ]; do
    sync
    local ta; ta=$(wall sh -c "$1")
    sync
    local tb; tb=$(wall sh -c "$2")
    if [ "$i" -eq 0 ]; then
      runs=$(awk -v t="$ta" -v u="$tb" 'BEGIN { n = int(1 / (t + u + 1e-6)); print (n < 7 ? 7 : n > 41 ? 41 : n) }')
    else
      a+=("$ta") b+=("$tb")
    fi
    i=$((i + 1))
  done
  echo "$(printf '%s\n' "${a[@]}" | median) $(printf '%s\n' "${b[@]}" | median)"
}
# "ratio / bound": the figure divided by its anchor beside the most it may be.
against() { awk -v a="$1" -v b="$2" -v bound="$3" 'BEGIN { r = a / b; printf "%.2f (bound %.2f%s)", r, bound, (r <= bound ? "" : ", over") }'; }

# What every run of the tool holds of its own start (loading its libraries, the WebDAV
# engine's among them): a call it refuses at once, beside starting `true`.
echo '{"cmd":"no_such_command"}' > "$WORK/none.json"
read -r t_start t_true < <(pair "\"$CMD\" < \"$WORK/none.json\"" "true")
# Each file command beside the plain tool doing the same work: a save beside copying the
# database and flushing it, an open beside encoding it with base64. The last column leaves
# the tool's start out (a window pays it once, not per command).
less_start() { awk -v a="$1" -v s="$t_start" -v t="$t_true" -v b="$2" 'BEGIN { printf "%.2f", (a - s + t) / b }'; }
printf '%-28s %10s %12s %-28s %s\n' "save_workspace" "cmd (s)" "cp+sync (s)" "ratio" "without start"
for mb in 10 100; do
  make_db "$mb" "$WORK/db$mb.bin"
  { printf '{"cmd":"save_workspace","args":{"path":"%s","dbB64":"' "$WS"; base64 -w0 "$WORK/db$mb.bin"; printf '"}}'; } > "$WORK/req$mb.json"
  read -r t_cmd t_cp < <(pair "\"$CMD\" < \"$WORK/req$mb.json\"" \
    "cp \"$WORK/db$mb.bin\" \"$WORK/copy.bin\" && sync \"$WORK/copy.bin\"")
  printf '%-28s %10s %12s %-28s %s\n' "${mb} MB" "$t_cmd" "$t_cp" "$(against "$t_cmd" "$t_cp" 1.5)" \
    "$(less_start "$t_cmd" "$t_cp")"
done
printf '\n%-28s %10s %12s %-28s %s\n' "open_workspace" "cmd (s)" "base64 (s)" "ratio" "without start"
for mb in 10 100; do
  mkdir -p "$WORK/open$mb"
  cp "$WORK/db$mb.bin" "$WORK/open$mb/database.sqlite"
  printf '{"cmd":"open_workspace","args":{"path":"%s"}}' "$WORK/open$mb" > "$WORK/open$mb.json"
  "$CMD" < "$WORK/open$mb.json" > /dev/null
  read -r t_cmd t_b64 < <(pair "\"$CMD\" < \"$WORK/open$mb.json\"" "base64 -w0 \"$WORK/db$mb.bin\"")
  printf '%-28s %10s %12s %-28s %s\n' "${mb} MB" "$t_cmd" "$t_b64" "$(against "$t_cmd" "$t_b64" 1.3)" \
    "$(less_start "$t_cmd" "$t_b64")"
done
printf '%-28s %10s %12s\n' "start of the tool" "$t_start" "true: $t_true"

printf '\n%-28s %10s %10s %8s %12s %10s\n' "save_workspace" "cmd (s)" "cp+sync (s)" "ratio" "peak RSS MB" "peak/db"
for mb in 1 10 50 100; do
  make_db "$mb" "$WORK/db.bin"
  { printf '{"cmd":"save_workspace","args":{"path":"%s","dbB64":"' "$WS"; base64 -w0 "$WORK/db.bin"; printf '"}}'; } > "$WORK/req.json"
  read -r t_cmd rss < <(measure sh -c "\"$CMD\" < \"$WORK/req.json\"")
  read -r t_cp _ < <(measure sh -c "cp \"$WORK/db.bin\" \"$WORK/copy.bin\" && sync \"$WORK/copy.bin\"")
  printf '%-28s %10s %10s %8s %12s %10s\n' "${mb} MB" "$t_cmd" "$t_cp" "$(ratio "$t_cmd" "$t_cp")" \
    "$(( rss / 1024 ))" "$(ratio "$rss" "$(( mb * 1024 ))")"
done
read -r t_cmd rss < <(measure sh -c "cat \"$WORK/req.json\" | \"$CMD\"")
printf '%-28s %10s %10s %8s %12s %10s\n' "100 MB through a pipe" "$t_cmd" "$t_cp" "$(ratio "$t_cmd" "$t_cp")" \
  "$(( rss / 1024 ))" "$(ratio "$rss" "$(( 100 * 1024 ))")"

# The way back: the 100 MB database saved last, read and sent as Base64 (beside reading it).
request open_workspace "" > "$WORK/open.json"
read -r t_open rss < <(measure sh -c "\"$CMD\" < \"$WORK/open.json\"")
read -r t_cat _ < <(measure sh -c "cat \"$WS/database.sqlite\" > /dev/null")
printf '\n%-28s %10s %10s %8s %12s %10s\n' "open_workspace" "cmd (s)" "cat (s)" "ratio" "peak RSS MB" "peak/db"
printf '%-28s %10s %10s %8s %12s %10s\n' "100 MB" "$t_open" "$t_cat" "$(ratio "$t_open" "$t_cat")" \
  "$(( rss / 1024 ))" "$(ratio "$rss" "$(( 100 * 1024 ))")"

# Database pages compress like text: numbers written out in decimal.
{ printf 'SQLite format 3\0'; { od -An -tu4 -w16 -v /dev/urandom || true; } | head -c "$(( 50 * 1024 * 1024 - 16 ))"; } > "$WORK/db.bin"
{ printf '{"cmd":"save_workspace","args":{"path":"%s","dbB64":"' "$WS"; base64 -w0 "$WORK/db.bin"; printf '"}}'; } > "$WORK/req.json"
"$CMD" < "$WORK/req.json" >/dev/null
rm -f "$WS"/backups/*.varnelo
request create_backup "" > "$WORK/backup.json"
read -r t_backup rss < <(measure sh -c "\"$CMD\" < \"$WORK/backup.json\"")
read -r t_zip _ < <(measure sh -c "rm -f \"$WORK/ref.zip\" && cd \"$WS\" && zip -q -6 \"$WORK/ref.zip\" database.sqlite workspace.json")
backup_size=$(stat -c %s "$(ls -t "$WS"/backups/*.varnelo | head -n 1)")
zip_size=$(stat -c %s "$WORK/ref.zip")
printf '\n%-28s %10s %10s %8s %10s %10s %8s %12s\n' "create_backup (50 MB)" "cmd (s)" "zip -6 (s)" "ratio" \
  "size MB" "zip MB" "ratio" "peak RSS MB"
printf '%-28s %10s %10s %8s %10s %10s %8s %12s\n' "" "$t_backup" "$t_zip" "$(ratio "$t_backup" "$t_zip")" \
  "$(ratio "$backup_size" 1048576)" "$(ratio "$zip_size" 1048576)" "$(ratio "$backup_size" "$zip_size")" \
  "$(( rss / 1024 ))"

for i in $(seq -w 1 1000); do : > "$WS/backups/backup_20250101_00${i: -2}${i:0:1}0.varnelo"; : > "$WS/backups/b$i.zip"; done
request list_backups "" > "$WORK/list.json"
read -r t_list rss < <(measure sh -c "\"$CMD\" < \"$WORK/list.json\"")
printf '\n%-28s %10s %12s\n' "list_backups" "cmd (s)" "peak RSS MB"
printf '%-28s %10s %12s\n' "$(ls "$WS/backups" | wc -l) entries" "$t_list" "$(( rss / 1024 ))"

# A call whose ignored array outweighs its database (60 MB of zeros): only `cmd`, `path` and
# `dbB64` are read. Beside the same save without the array, and a full parse of the text by
# Python's json module. Then a call nested 50,000 levels deep, refused.
make_db 1 "$WORK/db.bin"
b64=$(base64 -w0 "$WORK/db.bin")
printf '{"cmd":"save_workspace","args":{"path":"%s","dbB64":"%s"}}' "$WS" "$b64" > "$WORK/plain.json"
{ printf '{"cmd":"save_workspace","args":{"junk":['; python3 -c "import sys; sys.stdout.write('0,' * 30000000)"; printf '0],"path":"%s","dbB64":"%s"}}' "$WS" "$b64"; } > "$WORK/junk.json"
read -r t_junk rss_junk < <(measure sh -c "\"$CMD\" < \"$WORK/junk.json\"")
read -r t_plain _ < <(measure sh -c "\"$CMD\" < \"$WORK/plain.json\"")
read -r t_py rss_py < <(measure sh -c "python3 -c 'import json, sys; json.load(sys.stdin)' < \"$WORK/junk.json\"")
printf '\n%-28s %10s %10s %8s %10s %8s %12s %12s\n' "ignored array ($(( $(stat -c %s "$WORK/junk.json") / 1048576 )) MB)" \
  "cmd (s)" "plain (s)" "ratio" "py json (s)" "ratio" "peak RSS MB" "py RSS MB"
printf '%-28s %10s %10s %8s %10s %8s %12s %12s\n' "" "$t_junk" "$t_plain" "$(ratio "$t_junk" "$t_plain")" \
  "$t_py" "$(ratio "$t_junk" "$t_py")" "$(( rss_junk / 1024 ))" "$(( rss_py / 1024 ))"
python3 -c "import sys; sys.stdout.write('{\"cmd\":\"list_backups\",\"args\":{\"path\":\"$WS\",\"x\":' + '['*50000 + ']'*50000 + '}}')" > "$WORK/deep.json"
read -r t_deep _ < <(measure sh -c "\"$CMD\" < \"$WORK/deep.json\" 2>/dev/null; test \$? -eq 2")
printf '%-28s %10s\n' "50,000 levels deep (refused)" "$t_deep"
