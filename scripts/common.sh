# Shared by scripts/run and scripts/test.
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
jobs="${TW_JOBS:-$(nproc 2>/dev/null || echo 2)}"

# configure <build dir> [cmake args...]: configures once, then only builds.
# A build folder configured with other arguments (an older script, another
# compiler) is configured afresh; what it built stays and is rebuilt only
# where the commands changed.
configure() {
  local dir="$1"; shift
  local sig="$root/$dir/.tw-configure"
  local want
  want="$(printf '%s\n' "$@")"
  if [ -f "$root/$dir/build.ninja" ] && [ -f "$sig" ] && [ "$(cat "$sig")" = "$want" ]; then
    return 0
  fi
  rm -rf "$root/$dir/CMakeCache.txt" "$root/$dir/CMakeFiles"
  cmake -S "$root" -B "$root/$dir" -G Ninja "$@" >/dev/null
  printf '%s\n' "$want" >"$sig"
}
