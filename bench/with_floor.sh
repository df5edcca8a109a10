# Sourced by the benchmarks that time palix against the I/O floor:
#   run_against_floor SCRIPT.py DEFAULT_BENCH_DIR [BUILD_DIR] [ARGS...]
# finds palix and make-board in BUILD_DIR (default ./build), builds the
# floor (io_floor.c) into the bench directory when it is missing or older
# than its source, and runs SCRIPT.py with PALIX MAKE_BOARD FLOOR BENCH_DIR
# ARGS. BENCH_DIR in the environment overrides the default.
run_against_floor() {
  local here script default_dir build palix make_board bench_dir floor
  here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
  script="$1"
  default_dir="$2"
  shift 2
  build="${1:-$here/../build}"
  shift || true
  palix="$(cd "$build" && pwd)/palix"
  make_board="$(cd "$build" && pwd)/make-board"
  bench_dir="${BENCH_DIR:-$default_dir}"
  [ -x "$palix" ] && [ -x "$make_board" ] || { echo "build palix and make-board in $build first" >&2; exit 2; }
  mkdir -p "$bench_dir"
  floor="$bench_dir/io_floor"
  if [ ! -x "$floor" ] || [ "$here/io_floor.c" -nt "$floor" ]; then
    cc -O2 -std=c11 -Wall -pthread -o "$floor" "$here/io_floor.c"
  fi
  exec python3 "$here/$script" "$palix" "$make_board" "$floor" "$bench_dir" "$@"
}
