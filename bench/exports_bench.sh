#!/usr/bin/env bash
# Exports benchmark: the cost of writing the web page, the UTF-8 text and
# the JSON file beside the code page 437 listing. For each size it builds a
# generated board (1,000 directories, a third of the files with extended
# descriptions, top ten on, the upload directory on a CD-ROM so no archiver
# runs) and times, in turns, `palix 1` (the listing alone) and `palix 7`
# (the same section with EXPORTS = HTML, TXT, JSON), then reports the
# median wall time of each, their ratio (the goal: at most 1.5), the CPU
# time of each, and the sizes of the files written.
#
# Usage: bench/exports_bench.sh [BUILD_DIR] [SIZES...]
#   BUILD_DIR defaults to ./build, built with -DCMAKE_BUILD_TYPE=Release.
#   SIZES default to 1000000. BENCH_DIR (environment) is where the boards go
#   (default /tmp/palix-exports-bench); RUNS the timed runs of each (7).
#   The boards are made with --no-disk (no file bodies): the exports do not
#   look at them without URLBASE.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-$here/../build}"
shift || true
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(1000000)
palix="$(cd "$build" && pwd)/palix"
make_board="$(cd "$build" && pwd)/make-board"
bench_dir="${BENCH_DIR:-/tmp/palix-exports-bench}"
runs="${RUNS:-7}"
[ -x "$palix" ] && [ -x "$make_board" ] || { echo "build palix and make-board in $build first" >&2; exit 2; }
mkdir -p "$bench_dir"

printf '%-9s %9s %9s %7s %9s %9s %12s %12s %12s %12s\n' entries list_s all_s ratio list_cpu all_cpu \
  listing_b txt_b html_b json_b
for n in "${sizes[@]}"; do
  board="$bench_dir/board-$n"
  if [ ! -f "$board/.complete" ]; then
    rm -rf "$board"
    "$make_board" generate "$board" --dirs 1000 --files "$n" --no-disk >/dev/null
    # Section 7: section 1 with every export.
    printf '\r\n[PALIX-7]\r\nFILENAME=ALLFILES\r\nARCNAME=ALLFILES\r\nUPLDDIR=UPLOADS\r\nEXTENDED=2\r\nTOPTEN=Y\r\nDSL=255\r\nEXPORTS=HTML, TXT, JSON\r\n' \
      >>"$board/WWIV.INI"
    touch "$board/.complete"
  fi
  python3 - "$palix" "$board" "$n" "$runs" <<'PY'
import os, statistics, subprocess, sys, time

palix, board, n, runs = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
env = dict(os.environ, TZ=os.environ.get("TZ", "UTC"), WWIV_INSTANCE="1")
temp = os.path.join(board, "TEMP1")

def run(section):
    start = time.perf_counter()
    child = subprocess.Popen([palix, section], cwd=board, env=env, stdin=subprocess.DEVNULL,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(child.pid, 0)
    wall = time.perf_counter() - start
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"palix {section} failed on {board}")
    return wall, usage.ru_utime + usage.ru_stime

run("1"); run("7")                 # warm the page cache
alone, every = [], []
for _ in range(runs):              # in turns, so a change in the machine's load hits both
    alone.append(run("1"))
    every.append(run("7"))
a = statistics.median(w for w, _ in alone)
e = statistics.median(w for w, _ in every)
a_cpu = statistics.median(c for _, c in alone)
e_cpu = statistics.median(c for _, c in every)
size = lambda ext: os.path.getsize(os.path.join(temp, "ALLFILES" + ext))
print(f"{n:<9d} {a:9.3f} {e:9.3f} {e / a:7.2f} {a_cpu:9.3f} {e_cpu:9.3f} {size('.BBS'):12d} "
      f"{size('.txt'):12d} {size('.html'):12d} {size('.json'):12d}")
PY
done
