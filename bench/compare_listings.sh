#!/usr/bin/env bash
# Keeps a change to the listing code honest: runs palix on the benchmark's
# boards and the demo board with 0, 1 and 8 workers and either saves the
# listings and exports as the reference (save) or compares the new ones
# with it byte for byte (compare). Every worker count must give the same
# bytes. Listings carry today's date, so compare on the day they were
# saved; the exports' "made" time is masked.
#
# Usage: bench/compare_listings.sh save|compare [BUILD_DIR] [BOARDS...]
#   BOARDS as for listing_bench.sh; the default is 10000 100000 1000000
#   100000x10000, and the demo board is always included.
#   BENCH_DIR (default /tmp/palix-bench) holds the boards and, in
#   reference/, the saved files. WORKERS (default "0 1 8") the worker counts.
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
workers_list=(${WORKERS:-0 1 8})
mkdir -p "$reference"

# The sections the generated boards get besides their own section 1: DOS
# dates with the counting pass and every extended line; every export; the
# exports with DOS dates and links; a new-files list with the exports. The
# site, the feed and the FILES.BBS lists go with each of the three.
extra_sections() {
  printf '[PALIX-2]\r\nFILENAME=DOSDATES\r\nARCNAME=DOSDATES\r\nUPLDDIR=UPLOADS\r\nEXTENDED=10\r\nTOPTEN=N\r\nDOSDATE=Y\r\n'
  printf '[PALIX-3]\r\nFILENAME=EXPORTED\r\nARCNAME=EXPORTED\r\nUPLDDIR=UPLOADS\r\nEXTENDED=2\r\nTOPTEN=Y\r\nEXPORTS=HTML, TXT, JSON, SITE, ATOM, FILESBBS\r\n'
  printf '[PALIX-4]\r\nFILENAME=LINKED\r\nARCNAME=LINKED\r\nUPLDDIR=UPLOADS\r\nEXTENDED=3\r\nTOPTEN=Y\r\nDOSDATE=Y\r\nEXPORTS=HTML, TXT, JSON, SITE, ATOM, FILESBBS\r\nURLBASE=http://files.example/\r\n'
  printf '[PALIX-5]\r\nFILENAME=NEWFILES\r\nARCNAME=NEWFILES\r\nUPLDDIR=UPLOADS\r\nEXTENDED=2\r\nNEWDAYS=400\r\nEXPORTS=HTML, TXT, JSON, SITE, ATOM, FILESBBS\r\n'
}

# The made time of an export is the clock's. A folder (the site, the
# FILES.BBS lists, reached through their link) is compared as one text:
# each file's name, then its bytes, in name order.
masked() {
  if [ -d "$1" ]; then
    local file
    for file in $(cd "$1" && ls); do
      printf '== %s\n' "$file"
      masked "$1/$file"
    done
  else
    sed -e 's/"made":"[^"]*"/"made":"-"/' -e 's/<time datetime="[^"]*">[^<]*<\/time>/<time>-<\/time>/' "$1"
  fi
}

status=0
check() {  # what, file, saved name
  local what="$1" file="$2" saved="$reference/$3"
  if [ ! -e "$file" ]; then
    echo "MISSING $what: $file"
    status=1
  elif [ "$mode" = save ] && [ ! -f "$saved" ]; then
    masked "$file" >"$saved"
    echo "saved $what: $(stat -c %s "$saved") bytes"
  elif masked "$file" | cmp -s - "$saved"; then
    echo "same  $what: $(stat -c %s "$saved") bytes"
  else
    echo "DIFFERENT $what: $(masked "$file" | cmp - "$saved" 2>&1 | head -1)"
    status=1
  fi
}

[ "$mode" = save ] && rm -f "$reference"/*
for name in demo "${boards[@]}"; do
  if [ "$name" = demo ]; then
    board="$bench_dir/demo"
    sections=(1 2)
  else
    entries="${name%x*}"; dirs=1000
    [ "$name" = "$entries" ] || dirs="${name#*x}"
    if [ "$dirs" = 1000 ]; then board="$bench_dir/board-$entries"; else board="$bench_dir/board-${entries}x$dirs"; fi
    if [ ! -f "$board/.complete" ]; then
      rm -rf "$board"
      "$make_board" generate "$board" --dirs "$dirs" --files "$entries" >/dev/null
      touch "$board/.complete"
    fi
    if ! grep -q 'JSON, SITE, ATOM, FILESBBS' "$board/WWIV.INI"; then
      tr -d '\r' <"$board/WWIV.INI" | awk '/^\[PALIX-[2-9]\]/{skip=1} /^\[PALIX-1\]/{skip=0} !skip' | sed 's/$/\r/' >"$board/WWIV.INI.new"
      extra_sections >>"$board/WWIV.INI.new"
      mv "$board/WWIV.INI.new" "$board/WWIV.INI"
    fi
    sections=(1 2 3 4 5)
  fi
  for workers in "${workers_list[@]}"; do
    for section in "${sections[@]}"; do
      # The demo board publishes its listing (an upload changes the board), so
      # each of its sections runs on a fresh copy and the listing is taken
      # back out of the archive.
      if [ "$name" = demo ]; then rm -rf "$board" && "$make_board" demo "$board" >/dev/null; fi
      (cd "$board" && env -u PALIX_DRIVES TZ=UTC WWIV_INSTANCE=1 PALIX_WORKERS="$workers" "$palix" "$section" \
         </dev/null >/dev/null 2>&1) || true
      case "$name/$section" in
        demo/1|*/1) file=ALLFILES ;;
        demo/2) file=CONFLIST ;;
        */2) file=DOSDATES ;;
        */3) file=EXPORTED ;;
        */4) file=LINKED ;;
        */5) file=NEWFILES ;;
      esac
      listing="$board/TEMP1/$file.BBS"
      archive="$(find "$board/FILES" -iname "$file.ZIP" 2>/dev/null | head -1)"
      if [ ! -f "$listing" ] && [ -n "$archive" ]; then
        listing="$bench_dir/extracted-$file.BBS"
        unzip -p "$archive" "$file.BBS" >"$listing"
      fi
      # Every worker count is compared with the same reference.
      check "$name section $section, $workers workers" "$listing" "$name-$section.BBS"
      if [ "$section" -ge 3 ] && [ "$name" != demo ]; then
        for ext in html txt json atom; do
          check "$name section $section $ext, $workers workers" "$board/TEMP1/$file.$ext" "$name-$section.$ext"
        done
        check "$name section $section site, $workers workers" "$board/TEMP1/$file/" "$name-$section.site"
        check "$name section $section FILES.BBS, $workers workers" "$board/TEMP1/$file-filesbbs/" \
          "$name-$section.filesbbs"
      fi
    done
  done
done
exit "$status"
