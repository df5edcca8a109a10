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

source "$(dirname "$0")/with_floor.sh"
run_against_floor workers_bench.py /tmp/palix-bench "$@"
