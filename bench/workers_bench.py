#!/usr/bin/env python3
"""Times `palix 1` with several worker counts, and the I/O floor
(io_floor.c) with the same thread counts, on the listing benchmark's
boards. Run it through bench/workers_bench.sh, which builds the floor.

Every round runs each command once, the order reversed every other
round; the table gives each command's median time and that time over the
median of the floor with eight threads (palix's default). Where palix
stops gaining from more workers, what bounds it is the walk's own thread:
the board's loading, the top ten that the listing's first bytes wait for,
the listing's writes and the work of taking each directory's bytes.
"""
import os
import statistics
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from listing_bench import board_dir, ensure_board, parse_board, timed  # noqa: E402

REFERENCE_THREADS = 8


def main():
    palix, make_board, io_floor, bench_dir = sys.argv[1:5]
    boards = sys.argv[5:] or ["200000", "1000000"]
    runs = int(os.environ.get("RUNS", "9"))
    counts = [int(n) for n in os.environ.get("WORKERS", "0 1 2 4 8 12 14").split()]
    env = dict(os.environ, TZ=os.environ.get("TZ", "UTC"), WWIV_INSTANCE="1")
    env.pop("PALIX_DRIVES", None)
    for shape in boards:
        entries, dirs = parse_board(shape)
        board = board_dir(bench_dir, entries, dirs)
        ensure_board(make_board, board, entries, dirs)
        timed([palix, "1"], board, env)  # warms the cache and leaves a listing to size the floor
        size = os.path.getsize(os.path.join(board, "TEMP1", "ALLFILES.BBS"))
        floor_out = os.path.join(board, "TEMP2", "FLOOR.OUT")
        os.makedirs(os.path.dirname(floor_out), exist_ok=True)
        commands = {}
        for n in counts:
            commands[("palix", n)] = ([palix, "1"], dict(env, PALIX_WORKERS=str(n)))
        for n in sorted(set(counts) | {REFERENCE_THREADS}):
            commands[("floor", n)] = ([io_floor, os.path.join(board, "DATA"), str(n), floor_out, str(size)], env)
        times = {key: [] for key in commands}
        for i in range(runs):
            keys = list(commands) if i % 2 == 0 else list(reversed(commands))
            for key in keys:
                argv, run_env = commands[key]
                times[key].append(timed(argv, board, run_env))
        if os.path.exists(floor_out):
            os.remove(floor_out)
        reference = statistics.median(times[("floor", REFERENCE_THREADS)])
        print(f"{shape}: medians of {runs} rounds; ratio to the floor with {REFERENCE_THREADS} threads "
              f"({reference:.4f} s)")
        print(f"{'threads':>8} {'palix_s':>8} {'ratio':>6} {'floor_s':>8} {'ratio':>6}")
        for n in sorted(set(counts) | {REFERENCE_THREADS}):
            floor_time = statistics.median(times[("floor", n)])
            if ("palix", n) in times:
                palix_time = statistics.median(times[("palix", n)])
                palix_cells = f"{palix_time:8.4f} {palix_time / reference:6.2f}"
            else:
                palix_cells = f"{'':>8} {'':>6}"
            print(f"{n:>8} {palix_cells} {floor_time:8.4f} {floor_time / reference:6.2f}")


if __name__ == "__main__":
    main()
