#!/usr/bin/env bash
# Desktop start-up: process start to the first bridge answer, beside the same shell
# opening a blank page; and the time the window takes to get the largest asset.
# Prints figures only (medians of a few runs) under a private Xvfb display.
set -uo pipefail
cd "$(dirname "$0")/.."
build="${VARNELO_BUILD_DIR:-build}"
host="$build/varnelo-test-host"
runs=${RUNS:-5}
[ -x "$host" ] || { echo "desktop_startup: $host not built"; exit 1; }

work=$(mktemp -d)
display_file="$work/display"
Xvfb -displayfd 3 -screen 0 1400x900x24 -nolisten tcp 3>"$display_file" >/dev/null 2>&1 &
xvfb_pid=$!
trap 'kill "$xvfb_pid" 2>/dev/null; rm -rf "$work"' EXIT
for _ in $(seq 1 100); do [ -s "$display_file" ] && break; sleep 0.1; done
[ -s "$display_file" ] || { echo "desktop_startup: Xvfb did not start"; exit 1; }
export DISPLAY=":$(head -n 1 "$display_file")" NO_AT_BRIDGE=1 WEBKIT_DISABLE_DMABUF_RENDERER=1
timeout 10 bwrap --unshare-all --die-with-parent --ro-bind / / true >/dev/null 2>&1 ||
  export WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1
export HOME="$work/home" XDG_DATA_HOME="$work/home/.local/share" XDG_CACHE_HOME="$work/home/.cache"
mkdir -p "$HOME"

echo 'return 1;' > "$work/blank.js"
echo "return await window.__VARNELO_IPC__.invoke('plugin:app|version');" > "$work/bridge.js"

# Largest embedded asset, from the generated table (key, packed size, size).
largest=$(grep -oE '\{"[^"]+", [0-9]+u, [0-9]+u, [0-9]+u' "$build/generated/kWebAssetsFixture.cpp" |
  sed -E 's/\{"([^"]+)", [0-9]+u, ([0-9]+)u, ([0-9]+)u/\3 \1/' | sort -n | tail -n 1)
largest_key=${largest#* }
cat > "$work/asset.js" <<JS
const times = [];
for (let i = 0; i < 10; i++) {
  const t = performance.now();
  const bytes = await (await fetch('$largest_key', { cache: 'no-store' })).arrayBuffer();
  times.push(performance.now() - t);
  if (!bytes.byteLength) throw new Error('empty');
}
times.sort((a, b) => a - b);
return times[5];
JS

ms_now() { echo $(( $(date +%s%N) / 1000000 )); }
median() { sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }

time_run() {  # script [start-url]
  local start end args=(--test-script "$1" --test-timeout 30)
  [ -n "${2:-}" ] && args+=(--test-start-url "$2")
  start=$(ms_now)
  timeout 60 "$host" "${args[@]}" 2>/dev/null | grep -q '^VARNELO-TEST {.*"ok":true' || { echo "fail"; return; }
  end=$(ms_now)
  echo $((end - start))
}

# One warm-up run each so the first figure is not the disk cache's.
time_run "$work/blank.js" about:blank >/dev/null
time_run "$work/bridge.js" >/dev/null
blank=$(for _ in $(seq "$runs"); do time_run "$work/blank.js" about:blank; done | median)
bridge=$(for _ in $(seq "$runs"); do time_run "$work/bridge.js"; done | median)
asset_ms=$(timeout 60 "$host" --test-script "$work/asset.js" --test-timeout 30 2>/dev/null |
  sed -n 's/^VARNELO-TEST .*"value":\([0-9.]*\).*/\1/p')

echo "start-up to first bridge answer: ${bridge} ms (median of $runs)"
echo "same shell, blank page loaded:   ${blank} ms (median of $runs)"
awk -v a="$bridge" -v b="$blank" 'BEGIN { if (b > 0) printf "ratio: %.2f\n", a / b }'
echo "largest asset ${largest_key} (${largest%% *} bytes): ${asset_ms} ms per fetch (median of 10)"
