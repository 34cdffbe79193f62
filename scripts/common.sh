# Shared by scripts/run and scripts/test.
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
jobs="${TW_JOBS:-$(nproc 2>/dev/null || echo 2)}"

# configure <build dir> [cmake args...]: configures once, then only builds.
configure() {
  local dir="$1"; shift
  if [ ! -f "$root/$dir/build.ninja" ]; then
    cmake -S "$root" -B "$root/$dir" -G Ninja "$@" >/dev/null
  fi
}
