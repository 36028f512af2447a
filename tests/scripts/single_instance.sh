#!/bin/sh
# A second launch hands its larkspan:// URL to the running copy and exits; a bare second launch only
# raises the running copy's window.
set -eu
build="$1"
app="$build/larkspan"
work="$(mktemp -d "${TMPDIR:-/tmp}/larkspan-single.XXXXXX")"
mkdir -p "$work/run"
chmod 700 "$work/run"
export HOME="$work" XDG_RUNTIME_DIR="$work/run" XDG_CONFIG_HOME="$work/.config" XDG_DATA_HOME="$work/.local/share"
export QT_QPA_PLATFORM=offscreen LARKSPAN_TEST_LOG="$work/log"
unset DISPLAY WAYLAND_DISPLAY
: > "$work/log"

"$app" >"$work/first.out" 2>&1 &
first=$!
cleanup() { kill "$first" 2>/dev/null || true; wait "$first" 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT

# Wait for the running copy's socket.
i=0
while [ ! -S "$work/run/larkspan.sock" ]; do
    i=$((i + 1))
    [ "$i" -lt 300 ] || { echo "the first copy never listened"; cat "$work/first.out"; exit 1; }
    sleep 0.1
done

fail() { echo "$1"; echo "--- log"; cat "$work/log"; echo "--- first copy"; cat "$work/first.out"; exit 1; }

timeout 30 "$app" 'larkspan://automate?rule=x' || fail "the second copy did not exit cleanly"
timeout 30 "$app" || fail "the bare second copy did not exit cleanly"
kill -0 "$first" 2>/dev/null || fail "the first copy is gone"

i=0
until grep -qx 'raise' "$work/log"; do
    i=$((i + 1))
    [ "$i" -lt 100 ] || fail "the raise message never arrived"
    sleep 0.1
done
[ "$(grep -c 'url-trigger rule=x' "$work/log")" -eq 1 ] || fail "the URL did not reach the first copy exactly once"
[ "$(head -n 1 "$work/log")" = "url-trigger rule=x" ] || fail "the URL was handled out of order"
echo "single instance: ok"
