#!/usr/bin/env bash
# WebDAV sync figures: upload and download of 1, 16 and 128 MB through varnelo-cmd's
# webdav_sync beside curl moving the same file to the same lighttpd (straight, no proxy), and
# the command's peak RSS per database byte; then the page's side in Chromium (bench/webdav_page.mjs).
# Prints figures; asserts nothing.
set -euo pipefail
cd "$(dirname "$0")/.."
CMD="$VARNELO_BUILD_DIR/varnelo-cmd"
WORK=$(mktemp -d /tmp/varnelo-bench-dav-XXXXXX)
info="$WORK/server.json"
exec 9> >(node tests/webdav/serve.mjs > "$info" 2>/dev/null)
trap 'exec 9>&-; rm -rf "$WORK"' EXIT
for _ in $(seq 1 100); do [ -s "$info" ] && break; sleep 0.1; done
DAV=$(node -e "process.stdout.write(JSON.parse(require('fs').readFileSync('$info','utf8')).davUrl)")
mkdir -p "$WORK/project"
echo '{}' > "$WORK/project/project.json"
CLIENT=aaaaaaaa-1111-4111-8111-111111111111

seconds() { # command... -> "seconds peakKB" of the fastest of three runs
  local best="" line
  for _ in 1 2 3; do
    line=$(/usr/bin/time -f "%e %M" "$@" 2>&1 >/dev/null | tail -n 1)
    if [ -z "$best" ] || awk -v a="${line%% *}" -v b="${best%% *}" 'BEGIN { exit !(a < b) }'; then best=$line; fi
  done
  echo "$best"
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf (b > 0 ? "%.2f" : "n/a"), (b > 0 ? a / b : 0) }'; }

printf '%-10s %6s %10s %10s %8s %12s %8s\n' "way" "MB" "cmd (s)" "curl (s)" "ratio" "peak RSS MB" "peak/db"
for mb in 1 16 128; do
  { printf 'SQLite format 3\0'; head -c "$(( mb * 1024 * 1024 - 16 ))" /dev/urandom; } > "$WORK/db.bin"
  for mode in up down; do
    # force: every run moves the whole database (a download finds a copy it lacks)
    node -e '
      const fs = require("fs");
      const [, mode, url, dir, client, db, out] = process.argv;
      const b64 = mode === "up" ? fs.readFileSync(db).toString("base64") : Buffer.from("SQLite format 3\0").toString("base64");
      fs.writeFileSync(out, JSON.stringify({ cmd: "webdav_sync", args: { args: {
        mode, url, user: "demo", pass: "demo", slug: "bench", projectPath: dir, clientId: client,
        force: true, localDbBase64: b64 } } }));
    ' "$mode" "$DAV" "$WORK/project" "$CLIENT" "$WORK/db.bin" "$WORK/request-$mode.json"
    if [ "$mode" = down ]; then rm -f "$WORK/project/sync/state.json"; fi
    read -r t_cmd rss <<<"$(seconds sh -c "rm -f '$WORK/project/sync/state.json'; '$CMD' < '$WORK/request-$mode.json'")"
    if [ "$mode" = up ]; then
      read -r t_curl _ <<<"$(seconds curl -s -u demo:demo -T "$WORK/db.bin" "$DAV/VarneloSync/bench/curl.bin")"
    else
      read -r t_curl _ <<<"$(seconds curl -s -u demo:demo -o "$WORK/curl.bin" "$DAV/VarneloSync/bench/db.sqlite")"
    fi
    printf '%-10s %6s %10s %10s %8s %12s %8s\n' "$mode" "$mb" "$t_cmd" "$t_curl" "$(ratio "$t_cmd" "$t_curl")" \
      "$(awk -v k="$rss" 'BEGIN { printf "%.1f", k / 1024 }')" "$(awk -v k="$rss" -v m="$mb" 'BEGIN { printf "%.2f", k / 1024 / m }')"
  done
  rm -f "$WORK/project/sync/backups/"* "$WORK/project/sync/conflicts/"*
done
node bench/webdav_page.mjs
