#!/usr/bin/env python3
"""Times `palix 1` on generated boards against the I/O floor (io_floor.c).

Run it through bench/listing_bench.sh, which builds the floor. The floor
reads with as many threads as palix has workers and writes as palix
writes: the listing over its previous file in place, each export (with
EXPORTS=yes: section 9, the web page, the UTF-8 text and the JSON file of
the same sizes) fresh and renamed into place, all while the reads go on.
For each board it reports, from runs of palix and the floor taken in turn
(so a machine busy with other work slows both alike):
  - warm: the median run time of each with the page cache warm, and the
    median of the ratios of the pairs; "first" is that ratio with the top
    ten's summary (TEMP1/PALIXTOP.DAT) removed before each palix run, so
    that every NAME.DIR is read before the listing, as on a first run or
    after every directory changed;
  - cold: the same with the page cache dropped before every run, where the
    machine allows it (root and a writable /proc/sys/vm/drop_caches);
  - the peak resident memory of one run;
  - the bytes a run under an 80x25 pseudo-terminal sends to it;
  - the lines a headless run writes (standard output and error);
  - the cost per directory (the warm run time over the directories);
  - the system calls of a run (all threads, counted by strace -f -c) per
    board file (each NAME.DIR and NAME.EXT), of palix and of the floor,
    where strace is installed;
and a one-line summary. Boards are named ENTRIES (1,000 directories) or
ENTRIESxDIRS.
"""
import fcntl
import os
import pty
import select
import statistics
import struct
import subprocess
import sys
import termios
import time

DROP_CACHES = "/proc/sys/vm/drop_caches"


def parse_board(shape):
    entries, _, dirs = shape.partition("x")
    return int(entries), int(dirs) if dirs else 1000


def board_dir(bench_dir, entries, dirs):
    name = f"board-{entries}" if dirs == 1000 else f"board-{entries}x{dirs}"
    return os.path.join(bench_dir, name)


def ensure_board(make_board, path, entries, dirs):
    if os.path.exists(os.path.join(path, ".complete")):
        return
    subprocess.run(["rm", "-rf", path], check=True)
    print(f"generating {path} ...", file=sys.stderr, flush=True)
    subprocess.run([make_board, "generate", path, "--dirs", str(dirs), "--files", str(entries)],
                   check=True, stdout=subprocess.DEVNULL)
    open(os.path.join(path, ".complete"), "w").close()


def timed(argv, cwd, env, stdout=subprocess.DEVNULL):
    """Wall time of one whole process, spawned and reaped directly."""
    start = time.perf_counter()
    child = subprocess.Popen(argv, cwd=cwd, env=env, stdin=subprocess.DEVNULL, stdout=stdout,
                             stderr=subprocess.STDOUT if stdout != subprocess.DEVNULL else subprocess.DEVNULL)
    child.wait()
    elapsed = time.perf_counter() - start
    if child.returncode != 0:
        sys.exit(f"{argv[0]} exited with {child.returncode} in {cwd}")
    return elapsed


def can_drop_caches():
    try:
        with open(DROP_CACHES, "w") as f:
            f.write("3\n")
        return True
    except OSError:
        return False


def drop_caches():
    os.sync()
    with open(DROP_CACHES, "w") as f:
        f.write("3\n")


def pty_bytes(palix, board, env):
    """The run as a sysop sees it on an 80x25 terminal: what it sends."""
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


def peak_memory_kb(palix, board, env, section):
    # /usr/bin/time measures the program alone; a child's ru_maxrss seen
    # from here would include this interpreter's image from before the exec.
    out = os.path.join(board, "TEMP2", "TIME.OUT")
    os.makedirs(os.path.dirname(out), exist_ok=True)
    subprocess.run(["/usr/bin/time", "-f", "%M", "-o", out, palix, section], cwd=board, env=env,
                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    with open(out) as f:
        kb = int(f.read().split()[-1])
    os.remove(out)
    return kb


def headless_lines(palix, board, env):
    out = os.path.join(board, "TEMP2", "HEADLESS.OUT")
    os.makedirs(os.path.dirname(out), exist_ok=True)
    with open(out, "wb") as f:
        timed([palix, "1"], board, env, stdout=f)
    with open(out, "rb") as f:
        lines = f.read().count(b"\n")
    os.remove(out)
    return lines


def board_file_count(board):
    data = os.path.join(board, "DATA")
    return sum(1 for name in os.listdir(data) if name.upper().endswith((".DIR", ".EXT")))


def system_calls(argv, board, env):
    """The system calls of one run, all threads, as strace -f -c counts them; None without strace."""
    out = os.path.join(board, "TEMP2", "STRACE.OUT")
    try:
        subprocess.run(["strace", "-f", "-c", "-o", out] + argv, cwd=board, env=env, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    except (OSError, subprocess.CalledProcessError):
        return None
    with open(out) as f:
        total = [line for line in f if line.rstrip().endswith("total")]
    os.remove(out)
    return int(total[-1].split()[3]) if total else None


def paired(palix_argv, floor_argv, board, env, runs, before=None, before_palix=None):
    """Runs both in turn, the first of each pair alternating."""
    palix_times, floor_times = [], []
    for i in range(runs):
        order = [(palix_argv, palix_times), (floor_argv, floor_times)]
        if i % 2:
            order.reverse()
        for argv, times in order:
            if before:
                before()
            if before_palix and argv is palix_argv:
                before_palix()
            times.append(timed(argv, board, env))
    ratios = [p / f for p, f in zip(palix_times, floor_times)]
    return statistics.median(palix_times), statistics.median(floor_times), statistics.median(ratios)


def workers_of_palix(env):
    """The workers palix starts: PALIX_WORKERS, else one less than the processors, at most 8."""
    setting = env.get("PALIX_WORKERS", "")
    if setting.isdigit():
        return int(setting)
    processors = len(os.sched_getaffinity(0))
    return 0 if processors <= 2 else min(processors - 1, 8)


# Section 9, this benchmark's own: compare_listings.sh writes sections 2 to
# 9 of the same boards afresh (its section 3 holds every export), and a
# section found already in place must be the one timed here.
EXPORT_SECTION_NUMBER = "9"
EXPORT_SECTION = ("[PALIX-9]\r\nFILENAME=BENCHEXP\r\nARCNAME=BENCHEXP\r\nUPLDDIR=UPLOADS\r\nEXTENDED=2\r\n"
                  "TOPTEN=Y\r\nEXPORTS=HTML, TXT, JSON\r\n")


def ensure_export_section(board):
    ini = os.path.join(board, "WWIV.INI")
    with open(ini, "rb") as f:
        text = f.read()
    if EXPORT_SECTION.encode() not in text:
        if b"[PALIX-9]" in text:
            sys.exit(f"{ini} has a [PALIX-9] of its own; remove it to run EXPORTS=yes")
        with open(ini, "ab") as f:
            f.write(b"\r\n" + EXPORT_SECTION.encode())


def main():
    palix, make_board, io_floor, bench_dir = sys.argv[1:5]
    boards = sys.argv[5:] or ["200000", "1000000", "100000x10000"]
    runs = int(os.environ.get("RUNS", "9"))
    cold_runs = int(os.environ.get("COLD_RUNS", "5"))
    cold = os.environ.get("COLD", "auto") != "no" and cold_runs > 0
    env = dict(os.environ, TZ=os.environ.get("TZ", "UTC"), WWIV_INSTANCE="1")
    env.pop("PALIX_DRIVES", None)
    exports = os.environ.get("EXPORTS", "no") == "yes"
    section = EXPORT_SECTION_NUMBER if exports else "1"
    threads = workers_of_palix(env)
    print(f"palix with {threads} workers against a floor reading with {threads} threads"
          + (", with the exports" if exports else ""))
    if cold and not can_drop_caches():
        print(f"cold runs skipped: {DROP_CACHES} is not writable here (needs root, outside a container)")
        cold = False

    header = (f"{'board':<14} {'warm_s':>7} {'floor_s':>7} {'ratio':>6} {'first':>6} {'cold_s':>7} {'floor_s':>7} {'ratio':>6} "
              f"{'peak_kb':>8} {'listing_b':>11} {'pty_b':>7} {'lines':>6} {'us/dir':>7} {'sys/f':>5} {'floor':>5}")
    rows, summaries = [], []
    for shape in boards:
        entries, dirs = parse_board(shape)
        board = board_dir(bench_dir, entries, dirs)
        ensure_board(make_board, board, entries, dirs)
        if exports:
            ensure_export_section(board)
        base = "BENCHEXP" if exports else "ALLFILES"
        listing = os.path.join(board, "TEMP1", base + ".BBS")
        timed([palix, section], board, env)  # warms the cache and leaves a listing to size the floor
        size = os.path.getsize(listing)
        floor_dir = os.path.join(board, "TEMP2")
        os.makedirs(floor_dir, exist_ok=True)
        floor_out = os.path.join(floor_dir, "FLOOR.OUT")
        palix_argv = [palix, section]
        floor_argv = [io_floor, os.path.join(board, "DATA"), str(threads), floor_out, str(size)]
        if exports:
            for ext in ("html", "txt", "json"):
                floor_argv += [os.path.join(floor_dir, "FLOOR." + ext),
                               str(os.path.getsize(os.path.join(board, "TEMP1", base + "." + ext)))]
        timed(floor_argv, board, env)
        warm = paired(palix_argv, floor_argv, board, env, runs)
        # The same with no summary of the last run's top ten: every
        # NAME.DIR read before the listing, as on a first run.
        summary = os.path.join(board, "TEMP1", "PALIXTOP.DAT")
        first = paired(palix_argv, floor_argv, board, env, runs,
                       before_palix=lambda: os.path.exists(summary) and os.remove(summary))
        timed([palix, section], board, env)  # leaves the summary for the runs after
        cold_result = paired(palix_argv, floor_argv, board, env, cold_runs, before=drop_caches) if cold else None
        peak = peak_memory_kb(palix, board, env, section)
        out = pty_bytes(palix, board, env)
        lines = headless_lines(palix, board, env)
        files = board_file_count(board)
        palix_calls = system_calls(palix_argv, board, env)
        floor_calls = system_calls(floor_argv, board, env)
        calls = (palix_calls / files, floor_calls / files) if palix_calls and floor_calls and files else None
        for name in os.listdir(floor_dir):
            if name.startswith("FLOOR."):
                os.remove(os.path.join(floor_dir, name))
        per_dir_us = warm[0] / dirs * 1e6
        c = cold_result or (float("nan"),) * 3
        rows.append(f"{shape:<14} {warm[0]:7.3f} {warm[1]:7.3f} {warm[2]:6.2f} {first[2]:6.2f} {c[0]:7.3f} {c[1]:7.3f} {c[2]:6.2f} "
                    f"{peak:8d} {size:11d} {out:7d} {lines:6d} {per_dir_us:7.1f} "
                    + (f"{calls[0]:5.2f} {calls[1]:5.2f}" if calls else f"{'-':>5} {'-':>5}"))
        cold_text = (f"cold {c[0]:.3f} s vs floor {c[1]:.3f} s ({c[2]:.2f}x)" if cold_result else "cold skipped")
        summaries.append(f"{entries:,} entries in {dirs:,} dirs: warm {warm[0]:.3f} s vs floor {warm[1]:.3f} s "
                         f"({warm[2]:.2f}x; {first[2]:.2f}x with no summary), {cold_text}, {per_dir_us:.1f} us/dir, peak {peak / 1024:.1f} MB, "
                         f"pty {out:,} B, {lines:,} headless lines"
                         + (f", {calls[0]:.2f} system calls per board file vs floor {calls[1]:.2f}" if calls else ""))
        print(rows[-1] if len(rows) > 1 else header + "\n" + rows[-1], flush=True)
    print()
    for line in summaries:
        print(line)


if __name__ == "__main__":
    main()
