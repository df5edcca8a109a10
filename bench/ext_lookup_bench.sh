#!/usr/bin/env bash
# Extended descriptions of a directory whose NAME.EXT holds far more
# records than its NAME.DIR has entries: 32,767 entries, each marked as
# having a description, and an 8 MB NAME.EXT of records for other names
# (an old file the board never compacted). Every lookup misses, so a reader
# that scans the file for each missing name does 32,767 scans of 8 MB;
# one walk of the file is what the lookups need. Prints the run's time.
#
# Usage: bench/ext_lookup_bench.sh [BUILD_DIR] [RUNS]
#   BUILD_DIR (default ./build) holds palix and make-board, best built
#   with -DCMAKE_BUILD_TYPE=Release.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "${1:-$here/../build}" && pwd)"
runs="${2:-3}"
board="${BENCH_DIR:-/tmp/palix-bench}/ext-lookup"
rm -rf "$board"
mkdir -p "$(dirname "$board")"
"$build/make-board" generate "$board" --dirs 2 --files 2 --no-disk >/dev/null

python3 - "$board/DATA" <<'PY'
import struct, sys
data = sys.argv[1]
entries = 32767
header = bytearray(144)
header[0:8] = b"|MARKER|"
struct.pack_into("<II", header, 136, 0, entries)
records = [bytes(header)]
for i in range(entries):
    entry = bytearray(144)
    name = ("F%07d" % i)[:8].ljust(8) + "." + "ZIP"
    entry[0:12] = name.encode()
    entry[13:13 + 20] = b"A file with no text "
    entry[72:80] = b"03/07/95"
    struct.pack_into("<H", entry, 134, 0x8000)   # has a description
    struct.pack_into("<I", entry, 140, 1000)
    records.append(bytes(entry))
open(f"{data}/UPLOADS.DIR", "wb").write(b"".join(records))
# 8 MB of records for names that are not in the directory.
out = bytearray()
i = 0
while len(out) < 8 * 1024 * 1024:
    name = ("X%07d" % i).ljust(8) + ".TXT"
    text = b"old text"
    out += name.encode() + b"\0" + struct.pack("<H", len(text)) + text
    i += 1
open(f"{data}/UPLOADS.EXT", "wb").write(bytes(out))
print(f"UPLOADS.DIR: {entries} entries; UPLOADS.EXT: {len(out)} bytes, {i} records")
PY

cd "$board"
for run in $(seq 1 "$runs"); do
  start=$(date +%s%N)
  status=0
  "$build/palix" 1 </dev/null >/dev/null 2>"$board/run.err" || status=$?
  end=$(date +%s%N)
  echo "run $run: $(( (end - start) / 1000000 )) ms, exit status $status"
done
