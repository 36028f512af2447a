# Sourced by the other scripts: build settings shared by run, test and CI.
# Run by the other scripts, $0 is one of them; sourced, bash names this file in BASH_SOURCE. A shell that
# names neither (sh, dash) is asked for the clone holding the current folder. Without one it says so and
# returns 1, setting nothing.
_env_is_scripts() { [ -f "$1/env.sh" ] && [ -f "$1/../CMakePresets.json" ] && [ -f "$1/../src/app/main.cpp" ]; }
_env_dir=
for _env_try in "${BASH_SOURCE:+$(dirname -- "${BASH_SOURCE:-}")}" "$(dirname -- "$0")" "$PWD/scripts" \
    "$(git rev-parse --show-toplevel 2>/dev/null)/scripts"; do
    if [ -n "$_env_try" ] && [ "$_env_try" != /scripts ] && _env_is_scripts "$_env_try"; then
        _env_dir="$_env_try"
        break
    fi
done
unset _env_try
unset -f _env_is_scripts
if [ -z "$_env_dir" ]; then
    unset _env_dir
    echo "env.sh: cannot tell which Larkspan clone this is from $PWD; source it from inside the clone" \
        "(. scripts/env.sh) or from bash" >&2
    return 1 2>/dev/null || exit 1
fi
ROOT="$(cd "$_env_dir/.." && pwd)"
unset _env_dir
# The precompiled headers come in by -include: with these sloppiness flags ccache caches those compiles too,
# so a second clone or worktree builds from the cache.
export CCACHE_BASEDIR="$ROOT" CCACHE_NOHASHDIR=1
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}"
export CCACHE_DIR="${CCACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/larkspan-ccache}"
JOBS="$(nproc 2>/dev/null || echo 2)"
if [ -z "${XDG_RUNTIME_DIR:-}" ] || [ ! -d "${XDG_RUNTIME_DIR}" ]; then
    XDG_RUNTIME_DIR="$(mktemp -d)"; chmod 700 "$XDG_RUNTIME_DIR"; export XDG_RUNTIME_DIR
fi
