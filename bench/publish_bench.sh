#!/usr/bin/env bash
# Publishing benchmark: the whole job (listing, list archive with the real
# zip, upload into NAME.DIR) beside the listing alone, on two generated
# boards that differ only in whether the upload directory stands on a
# CD-ROM (then the run lists and stops). Runs alternate, whole job and
# listing alone, so a drift of the machine's speed hits both; the medians
# and their difference (the archiver's and the upload's share) are printed.
#
# With a BASELINE_BUILD (another build of PALIX, an older commit say), its
# whole job runs in the same turns on a copy of the same board, and the
# ratio of the two medians is printed: what a change to the publish path
# costs, measured in interleaved pairs.
#
# Usage: bench/publish_bench.sh [BUILD_DIR] [ENTRIES] [BASELINE_BUILD]
#   BUILD_DIR defaults to ./build (build it with -DCMAKE_BUILD_TYPE=Release);
#   ENTRIES defaults to 100000, spread over 1,000 directories.
# Environment:
#   DIRS       directories of the generated boards (default 1000; with 2,
#              every entry is in the upload directory, whose list the
#              publish rewrites)
# Environment:
#   BENCH_DIR  where the boards go (default /tmp/palix-bench; reused later)
#   RUNS       runs of each (default 7)
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "${1:-$here/../build}" && pwd)"
entries="${2:-100000}"
baseline="${3:-}"
dirs="${DIRS:-1000}"
runs="${RUNS:-7}"
bench_dir="${BENCH_DIR:-/tmp/palix-bench}"
palix="$build/palix"
make_board="$build/make-board"
[ -x "$palix" ] && [ -x "$make_board" ] || { echo "build palix and make-board in $build first" >&2; exit 2; }
command -v zip >/dev/null || { echo "zip is needed (apt-get install zip unzip)" >&2; exit 2; }
mkdir -p "$bench_dir"

listing_board="$bench_dir/listing-$entries-$dirs"
publish_board="$bench_dir/publish-$entries-$dirs"
baseline_board="$bench_dir/baseline-$entries-$dirs"
[ -d "$listing_board" ] || "$make_board" generate "$listing_board" --dirs "$dirs" --files "$entries" >/dev/null
[ -d "$publish_board" ] || "$make_board" generate "$publish_board" --dirs "$dirs" --files "$entries" --publish >/dev/null
if [ -n "$baseline" ]; then
  baseline="$(cd "$baseline" && pwd)"
  [ -x "$baseline/palix" ] || { echo "no palix in $baseline" >&2; exit 2; }
  rm -rf "$baseline_board"
  cp -a "$publish_board" "$baseline_board"
fi

# Wall seconds of one headless run of section 1 in a board (with the given
# binary, this build's by default); the run must succeed.
one_run() {
  local start end program="${2:-$palix}"
  start=$(date +%s.%N)
  (cd "$1" && env -u PALIX_DRIVES WWIV_INSTANCE=1 "$program" 1 </dev/null >/dev/null 2>"$bench_dir/last-run.err") ||
    { echo "palix failed in $1:" >&2; cat "$bench_dir/last-run.err" >&2; exit 1; }
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f\n", b - a }'
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

one_run "$listing_board" >/dev/null  # warm the page cache for both
one_run "$publish_board" >/dev/null
[ -z "$baseline" ] || one_run "$baseline_board" "$baseline/palix" >/dev/null
whole=() alone=() before=()
for ((i = 0; i < runs; ++i)); do
  whole+=("$(one_run "$publish_board")")
  alone+=("$(one_run "$listing_board")")
  [ -z "$baseline" ] || before+=("$(one_run "$baseline_board" "$baseline/palix")")
done
whole_median=$(printf '%s\n' "${whole[@]}" | median)
alone_median=$(printf '%s\n' "${alone[@]}" | median)
archive="$publish_board/FILES/UPLOADS/ALLFILES.ZIP"
listing_bytes=$(unzip -Z -t "$archive" | awk '{ print $3 }')
printf 'board: %s entries in %s directories, %d runs each (median wall seconds)\n' "$entries" "$dirs" "$runs"
printf '  listing alone            %8.3f s\n' "$alone_median"
printf '  listing, archive, upload %8.3f s\n' "$whole_median"
awk -v w="$whole_median" -v a="$alone_median" \
  'BEGIN { printf "  archive and upload       %8.3f s  (%.0f%% of the whole job)\n", w - a, 100 * (w - a) / w }'
printf '  list archive %s bytes, holding %s bytes uncompressed\n' "$(stat -c %s "$archive")" "$listing_bytes"
if [ -n "$baseline" ]; then
  before_median=$(printf '%s\n' "${before[@]}" | median)
  printf '  the same with %s %8.3f s\n' "$baseline/palix" "$before_median"
  awk -v w="$whole_median" -v b="$before_median" -v a="$alone_median" \
    'BEGIN { printf "  whole job against the baseline: %.2f times; archive and upload %.3f s against %.3f s\n", w / b, w - a, b - a }'
fi
