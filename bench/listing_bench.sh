#!/usr/bin/env bash
# Listing benchmark: builds generated boards of 10,000, 100,000 and
# 1,000,000 file entries (1,000 directories, a third of the files with
# extended descriptions, top ten on, the upload directory on a CD-ROM so no
# archiver runs) and, for each, runs `palix 1` and reports:
#   - the run time, headless (standard output and error not a terminal);
#   - the floor: reading every NAME.DIR and NAME.EXT and writing a file of
#     the listing's size, measured in the same run;
#   - their ratio;
#   - the peak resident memory of the run;
#   - the bytes a run under an 80x25 pseudo-terminal sends to it.
#
# Usage: bench/listing_bench.sh [BUILD_DIR] [SIZES...]
#   BUILD_DIR defaults to ./build; it must hold palix and make-board built
#   with -DCMAKE_BUILD_TYPE=Release (an unoptimised build is several times slower).
#   BENCH_DIR (environment) is where the boards go (default /tmp/palix-bench).
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-$here/../build}"
shift || true
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(10000 100000 1000000)
palix="$(cd "$build" && pwd)/palix"
make_board="$(cd "$build" && pwd)/make-board"
bench_dir="${BENCH_DIR:-/tmp/palix-bench}"
[ -x "$palix" ] && [ -x "$make_board" ] || { echo "build palix and make-board in $build first" >&2; exit 2; }
mkdir -p "$bench_dir"

printf '%-9s %9s %9s %7s %10s %12s %12s\n' entries run_s floor_s ratio peak_kb listing_b pty_out_b
for n in "${sizes[@]}"; do
  board="$bench_dir/board-$n"
  if [ ! -f "$board/.complete" ]; then
    rm -rf "$board"
    "$make_board" generate "$board" --dirs 1000 --files "$n" >/dev/null
    touch "$board/.complete"
  fi
  python3 - "$palix" "$board" "$n" <<'PY'
import fcntl, glob, os, pty, select, struct, subprocess, sys, termios, time

palix, board, n = sys.argv[1], sys.argv[2], int(sys.argv[3])
env = dict(os.environ, TZ=os.environ.get("TZ", "UTC"), WWIV_INSTANCE="1")
listing = os.path.join(board, "TEMP1", "ALLFILES.BBS")

def headless_run():
    start = time.perf_counter()
    child = subprocess.Popen([palix, "1"], cwd=board, env=env, stdin=subprocess.DEVNULL,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(child.pid, 0)
    elapsed = time.perf_counter() - start
    child.returncode = os.waitstatus_to_exitcode(status)
    if child.returncode != 0:
        sys.exit(f"palix exited with {child.returncode} on {board}")
    return elapsed, usage.ru_maxrss

def floor(listing_size):
    # What any listing of this board must cost: every record file read once,
    # and the listing's bytes written once.
    start = time.perf_counter()
    for path in glob.glob(os.path.join(board, "DATA", "*.DIR")) + glob.glob(os.path.join(board, "DATA", "*.EXT")):
        with open(path, "rb", buffering=0) as f:
            while f.read(1 << 16):
                pass
    out_path = os.path.join(board, "TEMP2", "FLOOR.TMP")
    chunk = b"x" * (1 << 16)
    with open(out_path, "wb", buffering=0) as f:
        left = listing_size
        while left > 0:
            left -= f.write(chunk[:min(left, len(chunk))])
    os.remove(out_path)
    return time.perf_counter() - start

def pty_bytes():
    # The run as a sysop sees it on an 80x25 terminal: count what it sends.
    pid, fd = pty.fork()
    if pid == 0:
        os.chdir(board)
        os.execve(palix, [palix, "1"], dict(env, TERM="xterm-256color"))
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
    total = 0
    while True:
        try:
            ready, _, _ = select.select([fd], [], [], 120)
            if not ready:
                os.kill(pid, 9)
                break
            data = os.read(fd, 1 << 16)
        except OSError:
            break
        if not data:
            break
        total += len(data)
    os.waitpid(pid, 0)
    os.close(fd)
    return total

def peak_memory_kb():
    # /usr/bin/time measures the program alone; a child's ru_maxrss seen
    # from here would include this interpreter's image from before the exec.
    if not os.access("/usr/bin/time", os.X_OK):
        return max(r[1] for r in runs)
    out = os.path.join(board, "TEMP2", "TIME.OUT")
    subprocess.run(["/usr/bin/time", "-f", "%M", "-o", out, palix, "1"], cwd=board, env=env,
                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    with open(out) as f:
        kb = int(f.read().split()[-1])
    os.remove(out)
    return kb

headless_run()                      # warm the page cache for both measurements
runs = [headless_run() for _ in range(3)]
run_time = min(r[0] for r in runs)
peak_kb = peak_memory_kb()
size = os.path.getsize(listing)
floor_time = min(floor(size) for _ in range(3))
out = pty_bytes()
print(f"{n:<9d} {run_time:9.3f} {floor_time:9.3f} {run_time / floor_time:7.2f} {peak_kb:10d} {size:12d} {out:12d}")
PY
done
