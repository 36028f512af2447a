# Sourced by the other scripts: build settings shared by run, test and CI.
# Run by the other scripts, $0 is one of them; sourced, bash names this file in BASH_SOURCE, and a shell
# that names neither is taken to be in the clone's top folder.
_env_file="${BASH_SOURCE:-$0}"
[ -f "$(dirname "$_env_file")/env.sh" ] || _env_file="$PWD/scripts/env.sh"
ROOT="$(cd "$(dirname "$_env_file")/.." && pwd)"
unset _env_file
export CCACHE_BASEDIR="$ROOT" CCACHE_NOHASHDIR=1
export CCACHE_DIR="${CCACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/larkspan-ccache}"
JOBS="$(nproc 2>/dev/null || echo 2)"
if [ -z "${XDG_RUNTIME_DIR:-}" ] || [ ! -d "${XDG_RUNTIME_DIR}" ]; then
    XDG_RUNTIME_DIR="$(mktemp -d)"; chmod 700 "$XDG_RUNTIME_DIR"; export XDG_RUNTIME_DIR
fi
