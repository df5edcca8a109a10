#!/usr/bin/env bash
# Exports benchmark: the cost of each export beside the code page 437
# listing (HTML, TXT and JSON together; SITE; ATOM; FILESBBS) against a C
# floor that reads the board as palix does and writes the same bytes the
# same way (io_floor.c, built here). For each size it builds a generated
# board (1,000 directories, a third of the files with extended
# descriptions, top ten on, the upload directory on a CD-ROM so no archiver
# runs); see exports_bench.py for what is reported.
#
# Usage: bench/exports_bench.sh [BUILD_DIR] [SIZES...]
#   BUILD_DIR defaults to ./build, built with -DCMAKE_BUILD_TYPE=Release.
#   SIZES default to 1000000.
# Environment:
#   BENCH_DIR      where the boards go (default /tmp/palix-exports-bench; reused later)
#   RUNS           interleaved pairs of runs a row (default 9)
#   ONLY           the rows to run, by their exports: "SITE", "ATOM, FILESBBS", "listing"
#   PALIX_WORKERS  palix's workers and the floor's reader threads
#                  (default: as palix chooses, one less than the processors, at most 8)
set -euo pipefail

source "$(dirname "$0")/with_floor.sh"
run_against_floor exports_bench.py /tmp/palix-exports-bench "$@"
