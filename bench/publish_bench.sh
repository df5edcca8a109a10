#!/usr/bin/env bash
# Publishing benchmark: the whole job (listing, list archive with the real
# zip, upload into NAME.DIR) beside the listing alone, on two generated
# boards that differ only in whether the upload directory stands on a
# CD-ROM (then the run lists and stops). Runs alternate, whole job and
# listing alone, so a drift of the machine's speed hits both; the medians
# and their difference (the archiver's and the upload's share) are printed.
#
# Usage: bench/publish_bench.sh [BUILD_DIR] [ENTRIES]
#   BUILD_DIR defaults to ./build (build it with -DCMAKE_BUILD_TYPE=Release);
#   ENTRIES defaults to 100000, spread over 1,000 directories.
# Environment:
#   BENCH_DIR  where the boards go (default /tmp/palix-bench; reused later)
#   RUNS       runs of each (default 7)
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "${1:-$here/../build}" && pwd)"
entries="${2:-100000}"
runs="${RUNS:-7}"
bench_dir="${BENCH_DIR:-/tmp/palix-bench}"
palix="$build/palix"
make_board="$build/make-board"
[ -x "$palix" ] && [ -x "$make_board" ] || { echo "build palix and make-board in $build first" >&2; exit 2; }
command -v zip >/dev/null || { echo "zip is needed (apt-get install zip unzip)" >&2; exit 2; }
mkdir -p "$bench_dir"

listing_board="$bench_dir/listing-$entries"
publish_board="$bench_dir/publish-$entries"
[ -d "$listing_board" ] || "$make_board" generate "$listing_board" --dirs 1000 --files "$entries" >/dev/null
[ -d "$publish_board" ] || "$make_board" generate "$publish_board" --dirs 1000 --files "$entries" --publish >/dev/null

# Wall seconds of one headless run of section 1 in a board; the run must succeed.
one_run() {
  local start end
  start=$(date +%s.%N)
  (cd "$1" && env -u PALIX_DRIVES WWIV_INSTANCE=1 "$palix" 1 </dev/null >/dev/null 2>"$bench_dir/last-run.err") ||
    { echo "palix failed in $1:" >&2; cat "$bench_dir/last-run.err" >&2; exit 1; }
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f\n", b - a }'
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

one_run "$listing_board" >/dev/null  # warm the page cache for both
one_run "$publish_board" >/dev/null
whole=() alone=()
for ((i = 0; i < runs; ++i)); do
  whole+=("$(one_run "$publish_board")")
  alone+=("$(one_run "$listing_board")")
done
whole_median=$(printf '%s\n' "${whole[@]}" | median)
alone_median=$(printf '%s\n' "${alone[@]}" | median)
archive="$publish_board/FILES/UPLOADS/ALLFILES.ZIP"
listing_bytes=$(unzip -Z -t "$archive" | awk '{ print $3 }')
printf 'board: %s entries in 1,000 directories, %d runs each (median wall seconds)\n' "$entries" "$runs"
printf '  listing alone            %8.3f s\n' "$alone_median"
printf '  listing, archive, upload %8.3f s\n' "$whole_median"
awk -v w="$whole_median" -v a="$alone_median" \
  'BEGIN { printf "  archive and upload       %8.3f s  (%.0f%% of the whole job)\n", w - a, 100 * (w - a) / w }'
printf '  list archive %s bytes, holding %s bytes uncompressed\n' "$(stat -c %s "$archive")" "$listing_bytes"
