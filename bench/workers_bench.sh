#!/usr/bin/env bash
# Workers benchmark: `palix 1` with 0, 1, 2, 4, 8, 12 and 14 workers and
# the I/O floor with as many reader threads, on the listing benchmark's
# boards (made by make-board and reused); see workers_bench.py for what is
# reported. It shows where more workers stop making a run faster.
#
# Usage: bench/workers_bench.sh [BUILD_DIR] [BOARDS...]
#   BUILD_DIR defaults to ./build, built with -DCMAKE_BUILD_TYPE=Release.
#   BOARDS as for listing_bench.sh; the default is 200000 1000000.
# Environment:
#   BENCH_DIR  where the boards go (default /tmp/palix-bench, shared with listing_bench.sh)
#   RUNS       rounds (default 9)
#   WORKERS    the worker counts (default "0 1 2 4 8 12 14")
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-$here/../build}"
shift || true
palix="$(cd "$build" && pwd)/palix"
make_board="$(cd "$build" && pwd)/make-board"
bench_dir="${BENCH_DIR:-/tmp/palix-bench}"
[ -x "$palix" ] && [ -x "$make_board" ] || { echo "build palix and make-board in $build first" >&2; exit 2; }
mkdir -p "$bench_dir"

floor="$bench_dir/io_floor"
if [ ! -x "$floor" ] || [ "$here/io_floor.c" -nt "$floor" ]; then
  cc -O2 -std=c11 -Wall -pthread -o "$floor" "$here/io_floor.c"
fi
exec python3 "$here/workers_bench.py" "$palix" "$make_board" "$floor" "$bench_dir" "$@"
