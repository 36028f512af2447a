#!/bin/sh
# Runs a command inside a private D-Bus session with an unlocked gnome-keyring (no display, so no
# unlock prompt can block), with its own HOME so the user's keyring and settings are never touched.
set -eu
kh="$(mktemp -d "${TMPDIR:-/tmp}/larkspan-keyring.XXXXXX")"
mkdir -p "$kh/.local/share" "$kh/.config" "$kh/.cache"
unset DISPLAY WAYLAND_DISPLAY
export HOME="$kh" XDG_DATA_HOME="$kh/.local/share" XDG_CONFIG_HOME="$kh/.config" XDG_CACHE_HOME="$kh/.cache"
exec dbus-run-session -- sh -c '
  printf %s "larkspan-test-keyring" | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1 || true
  "$@"
' sh "$@"
