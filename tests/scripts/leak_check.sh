#!/bin/sh
# The Debug app (built with the sanitizers) quit in the middle of its work reports no leak: every loop,
# timer, stream and wait of the automation ends at quit. Both runs have polling on, each in a private
# D-Bus session with its own unlocked keyring (never the user's).
#  1. No token: an ntfy rule subscribes, so its stream and the schedule and poll loops wait at quit.
#  2. Signed in against the fake API with many zones and a small rate limit: the poll's zone listing waits
#     for a turn in the request budget at quit.
#  3. The same with a rate limit so small that the start-up's reads are refused: they wait to go again.
#  4. A keyring that does not answer (its daemon stopped): the start-up read and everything waiting for it
#     are pending at quit.
#  5. An ntfy rule's stream is open at quit (an ntfy stand-in beside the fake API): its reader is waiting
#     for the next line.
set -eu
build="$(cd "$1" && pwd)"
app="$build/larkspan"
fake="$build/tools/fake-api/larkspan-fake-api"
work="$(mktemp -d "${TMPDIR:-/tmp}/larkspan-leaks.XXXXXX")"
fakepid=""
stop_fake() {
    if [ -n "$fakepid" ]; then
        kill "$fakepid" 2>/dev/null || true
        wait "$fakepid" 2>/dev/null || true
        fakepid=""
    fi
}
cleanup() {
    stop_fake
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' HUP INT TERM

if ! ldd "$app" 2>/dev/null | grep -q libasan; then
    echo "leak check: $app is not built with the leak sanitizer; nothing to check"
    exit 0
fi
for tool in dbus-run-session gnome-keyring-daemon secret-tool; do
    command -v "$tool" >/dev/null 2>&1 || { echo "leak check: $tool is missing (scripts/setup installs it)"; exit 1; }
done
[ -x "$fake" ] || { echo "leak check: $fake is not built"; exit 1; }

mkdir -p "$work/run" "$work/.config/Larkspan" "$work/.local/share/Larkspan" "$work/.cache"
chmod 700 "$work/run"
export HOME="$work" XDG_RUNTIME_DIR="$work/run" XDG_CONFIG_HOME="$work/.config" XDG_DATA_HOME="$work/.local/share"
export XDG_CACHE_HOME="$work/.cache"
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS="detect_leaks=1:exitcode=23${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
unset DISPLAY WAYLAND_DISPLAY LARKSPAN_API_BASE_URL

printf '[General]\ncom.larkspan.automation.pollingEnabled=true\n' > "$work/.config/Larkspan/Larkspan.conf"
# One enabled rule triggered by the ntfy server given.
write_rules() {
    cat > "$work/.local/share/Larkspan/automation_rules.json" <<JSON
[
    {
        "actions": [],
        "createdAt": "2024-01-01T00:00:00Z",
        "id": "5D0A3C1E-2B47-4F6A-9C1D-3E5F7A9B1C2D",
        "isEnabled": true,
        "name": "Leak check",
        "ntfyServerURL": "$1",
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
}
write_rules "http://127.0.0.1:9"

# Runs the app in a private D-Bus session whose keyring holds the token given ("" for none); the app
# quits by itself after the milliseconds given. Where a run checks what the app did before it quit, that
# time leaves a busy machine room to start the app: the waits it must quit in last minutes. With "stopped" last, the keyring's daemon is stopped
# (SIGSTOP, found through this session's bus only) before the app starts, so no keyring call answers.
run_app() {
    token="$1" quit_after="$2" out="$3" keyring="${5:-}"
    status=0
    LARKSPAN_TEST_QUIT_AFTER_MS="$quit_after" timeout 60 dbus-run-session -- sh -c '
        printf %s larkspan-leak-check | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1 || true
        if [ -n "$1" ]; then
            printf %s "$1" | secret-tool store --label="Larkspan leak check" \
                user CloudflareAPIToken server com.marrowby.larkspan type plaintext || exit 97
        fi
        if [ "$3" != stopped ]; then
            exec "$2"
        fi
        daemon="$(dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
            org.freedesktop.DBus.GetConnectionUnixProcessID string:org.freedesktop.secrets | awk "/uint32/ { print \$2 }")"
        [ -n "$daemon" ] || exit 98
        kill -STOP "$daemon"
        st=0
        "$2" || st=$?
        kill -KILL "$daemon" 2>/dev/null || true
        exit "$st"
    ' sh "$token" "$app" "$keyring" >"$out" 2>&1 || status=$?
    if [ "$status" -ne 0 ] || grep -q "LeakSanitizer" "$out"; then
        echo "leak check: the app exited with $status ($4)"
        cat "$out"
        exit 1
    fi
}

run_app "" 4000 "$work/out-no-token" "no token"

# Starts the fake on a free port with the rate limit given (requests per 5 minutes) and any further options,
# and points the app at it.
start_fake() {
    stop_fake
    limit="$1"
    shift
    "$fake" --port 0 --seed demo --zones 1200 --rate-limit "$limit" --rate-window 300 "$@" \
        >"$work/fake.out" 2>"$work/fake.err" &
    fakepid=$!
    i=0
    until grep -q '^http://127\.0\.0\.1:' "$work/fake.out" 2>/dev/null; do
        i=$((i + 1))
        if [ "$i" -ge 100 ] || ! kill -0 "$fakepid" 2>/dev/null; then
            echo "leak check: the fake API did not start"
            cat "$work/fake.err"
            exit 1
        fi
        sleep 0.1
    done
    LARKSPAN_API_BASE_URL="$(head -n 1 "$work/fake.out")"
    export LARKSPAN_API_BASE_URL
}

# 2. 1,206 zones (25 pages of 50 for the poll) and 10 requests per 5 minutes, so the poll reads 9 pages,
# then waits for the window's end; the app quits during that wait.
start_fake 10
# Nothing goes to the public address services should the listing ever finish.
LARKSPAN_IP_LOOKUP_URLS="http://127.0.0.1:9/"
export LARKSPAN_IP_LOOKUP_URLS
run_app "leak-check-token" 12000 "$work/out-polling" "signed in, polling"
# The poll read the first pages and was waiting for the rest when the app quit.
if ! grep -q 'zones?page=1&per_page=50 .* 200' "$work/fake.err" || grep -q 'zones?page=25&per_page=50' "$work/fake.err"; then
    echo "leak check: the app did not quit while the poll's zone listing waited"
    cat "$work/fake.err" "$work/out-polling"
    exit 1
fi

# 3. Past onboarding, with two requests per 5 minutes: the main screen's own reads are refused with 429 and
# wait to go again (the poll's listing waits for the budget meanwhile); the app quits during those waits.
start_fake 2
printf '[General]\nhasCompletedOnboarding=true\ncom.larkspan.automation.pollingEnabled=true\n' \
    > "$work/.config/Larkspan/Larkspan.conf"
run_app "leak-check-token" 12000 "$work/out-refused" "signed in, reads refused"
if ! grep -q ' 429' "$work/fake.err"; then
    echo "leak check: the fake refused no request"
    cat "$work/fake.err" "$work/out-refused"
    exit 1
fi
# 4. The keyring does not answer: the quit comes while the start-up read (and the main screen, the
# onboarding check and the automation's triggers waiting for it) is pending.
run_app "leak-check-token" 3000 "$work/out-keyring-stopped" "keyring not answering" stopped

# 5. Signed out, with the ntfy rule subscribed to the stand-in: its stream is open when the app quits.
start_fake 1200 --ntfy
write_rules "$(sed -n 2p "$work/fake.out")"
printf '[General]\ncom.larkspan.automation.pollingEnabled=true\n' > "$work/.config/Larkspan/Larkspan.conf"
run_app "" 10000 "$work/out-ntfy-stream" "ntfy stream open"
if ! grep -q '^ntfy stream opened: /leaks/json' "$work/fake.err"; then
    echo "leak check: the ntfy rule did not open its stream"
    cat "$work/fake.err" "$work/out-ntfy-stream"
    exit 1
fi

echo "leak check: ok"
