#!/bin/sh
# The Debug app (built with the sanitizers) started and quit reports no leak: every loop, timer and
# stream of the automation ends at quit. Polling is on and an ntfy rule subscribes, so their loops are
# waiting when the app quits.
set -eu
build="$1"
app="$build/larkspan"
work="$(mktemp -d "${TMPDIR:-/tmp}/larkspan-leaks.XXXXXX")"
mkdir -p "$work/run" "$work/.config/Larkspan" "$work/.local/share/Larkspan"
chmod 700 "$work/run"
cleanup() { rm -rf "$work"; }
trap cleanup EXIT
export HOME="$work" XDG_RUNTIME_DIR="$work/run" XDG_CONFIG_HOME="$work/.config" XDG_DATA_HOME="$work/.local/share"
export QT_QPA_PLATFORM=offscreen LARKSPAN_TEST_QUIT_AFTER_MS=4000
export ASAN_OPTIONS="detect_leaks=1:exitcode=23${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
unset DISPLAY WAYLAND_DISPLAY

if ! ldd "$app" 2>/dev/null | grep -q libasan; then
    echo "leak check: $app is not built with the leak sanitizer; nothing to check"
    exit 0
fi

printf '[General]\ncom.larkspan.automation.pollingEnabled=true\n' > "$work/.config/Larkspan/Larkspan.conf"
cat > "$work/.local/share/Larkspan/automation_rules.json" <<'JSON'
[
    {
        "actions": [],
        "createdAt": "2024-01-01T00:00:00Z",
        "id": "5D0A3C1E-2B47-4F6A-9C1D-3E5F7A9B1C2D",
        "isEnabled": true,
        "name": "Leak check",
        "ntfyServerURL": "http://127.0.0.1:9",
        "ntfyTopic": "leaks",
        "scheduleHour": 0,
        "scheduleMinute": 0,
        "scheduleWeekdays": [],
        "triggerType": "ntfy",
        "updateAllZones": false,
        "useCustomIP": false,
        "zoneIds": [],
        "zoneNames": []
    }
]
JSON

status=0
timeout 120 "$app" >"$work/out" 2>&1 || status=$?
if [ "$status" -ne 0 ] || grep -q "LeakSanitizer" "$work/out"; then
    echo "leak check: the app exited with $status"
    cat "$work/out"
    exit 1
fi
echo "leak check: ok"
