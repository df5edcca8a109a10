#!/usr/bin/env bash
# Listing benchmark: `palix 1` on generated boards (a third of the files
# with extended descriptions, top ten on, the upload directory on a CD-ROM
# so no archiver runs) against the I/O floor, a C program built here that
# reads every NAME.DIR and NAME.EXT once with as many threads as palix has
# workers and writes as palix writes: the listing's bytes over the old
# listing in place while the reads go on, and with EXPORTS=yes the exports'
# bytes to fresh files renamed into place. See listing_bench.py for what
# is reported.
#
# Usage: bench/listing_bench.sh [BUILD_DIR] [BOARDS...]
#   BUILD_DIR defaults to ./build; it must hold palix and make-board built
#   with -DCMAKE_BUILD_TYPE=Release (an unoptimised build is several times slower).
#   BOARDS are ENTRIES (1,000 directories) or ENTRIESxDIRS; the default is
#   200000 1000000 100000x10000.
# Environment:
#   BENCH_DIR  where the boards go (default /tmp/palix-bench; reused later)
#   RUNS       warm pairs of runs per board (default 9)
#   COLD_RUNS  cold pairs per board (default 5); COLD=no skips them
#   PALIX_WORKERS  palix's workers and the floor's reader threads
#              (default: as palix chooses, one less than the processors, at most 8)
#   EXPORTS    yes: section 9 (added to the board), the listing with the web page, text and JSON
set -euo pipefail

source "$(dirname "$0")/with_floor.sh"
run_against_floor listing_bench.py /tmp/palix-bench "$@"
