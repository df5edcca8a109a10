#!/usr/bin/env bash
# Keeps a change to the listing code honest: runs `palix 1` on the
# benchmark's boards and the demo board and either saves the listings as
# the reference (save) or compares the new ones with it byte for byte
# (compare). Listings carry today's date, so compare on the day they were
# saved.
#
# Usage: bench/compare_listings.sh save|compare [BUILD_DIR] [BOARDS...]
#   BOARDS as for listing_bench.sh; the default is 10000 100000 1000000
#   100000x10000, and the demo board is always included.
#   BENCH_DIR (default /tmp/palix-bench) holds the boards and, in
#   reference/, the saved listings.
set -euo pipefail

mode="${1:-}"
[ "$mode" = save ] || [ "$mode" = compare ] || { echo "usage: $0 save|compare [BUILD_DIR] [BOARDS...]" >&2; exit 2; }
shift
here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-$here/../build}"
shift || true
boards=("$@")
[ ${#boards[@]} -gt 0 ] || boards=(10000 100000 1000000 100000x10000)
palix="$(cd "$build" && pwd)/palix"
make_board="$(cd "$build" && pwd)/make-board"
bench_dir="${BENCH_DIR:-/tmp/palix-bench}"
reference="$bench_dir/reference"
mkdir -p "$reference"

status=0
for name in demo "${boards[@]}"; do
  if [ "$name" = demo ]; then
    board="$bench_dir/demo"
  else
    entries="${name%x*}"; dirs=1000
    [ "$name" = "$entries" ] || dirs="${name#*x}"
    if [ "$dirs" = 1000 ]; then board="$bench_dir/board-$entries"; else board="$bench_dir/board-${entries}x$dirs"; fi
    if [ ! -f "$board/.complete" ]; then
      rm -rf "$board"
      "$make_board" generate "$board" --dirs "$dirs" --files "$entries" >/dev/null
      touch "$board/.complete"
    fi
  fi
  # A second section takes the other paths: DOS dates, the counting pass
  # without the top ten, every extended line.
  if [ "$name" != demo ] && ! grep -q 'PALIX-2' "$board/WWIV.INI"; then
    printf '[PALIX-2]\r\nFILENAME=DOSDATES\r\nARCNAME=DOSDATES\r\nUPLDDIR=UPLOADS\r\nEXTENDED=10\r\nTOPTEN=N\r\nDOSDATE=Y\r\n' >>"$board/WWIV.INI"
  fi
  for section in 1 2; do
    # The demo board publishes its listing (an upload changes the board), so
    # each of its sections runs on a fresh copy and the listing is taken
    # back out of the archive.
    if [ "$name" = demo ]; then rm -rf "$board" && "$make_board" demo "$board" >/dev/null; fi
    (cd "$board" && env -u PALIX_DRIVES TZ=UTC WWIV_INSTANCE=1 "$palix" "$section" </dev/null >/dev/null 2>&1) || true
    if [ "$section" = 1 ]; then file=ALLFILES.BBS; elif [ "$name" = demo ]; then file=CONFLIST.BBS; else file=DOSDATES.BBS; fi
    listing="$board/TEMP1/$file"
    archive="$(find "$board/FILES" -iname "${file%.BBS}.ZIP" 2>/dev/null | head -1)"
    if [ ! -f "$listing" ] && [ -n "$archive" ]; then
      listing="$bench_dir/extracted-$file"
      unzip -p "$archive" "$file" >"$listing"
    fi
    saved="$reference/$name-$section.BBS"
    if [ ! -f "$listing" ]; then
      echo "MISSING $name section $section: $listing"
      status=1
    elif [ "$mode" = save ]; then
      cp "$listing" "$saved"
      echo "saved $name section $section: $(stat -c %s "$listing") bytes"
    elif cmp -s "$listing" "$saved"; then
      echo "same  $name section $section: $(stat -c %s "$listing") bytes"
    else
      echo "DIFFERENT $name section $section: $(cmp "$listing" "$saved" 2>&1 | head -1)"
      status=1
    fi
  done
done
exit "$status"
