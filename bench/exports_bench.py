#!/usr/bin/env python3
"""Times each export of `palix` against a C floor that writes the same bytes
the same way (io_floor.c). Run it through bench/exports_bench.sh, which
builds the floor.

Each row is one section of the generated board's WWIV.INI: the listing
alone, the listing with HTML, TXT and JSON, and the listing with SITE, with
ATOM and with FILESBBS. A first run of the section leaves its outputs; the
floor then reads the board with as many threads as palix has workers and
writes the listing's bytes in place and each output's bytes as palix
writes them: a file fresh and renamed over the old one, a folder (the site,
the FILES.BBS lists) as the same files of the same sizes, each made fresh,
in a new folder switched in by renaming a link over the old one. Palix and
the floor run in interleaved pairs (the first of each pair alternating);
the row gives the median time of each, the median of the pairs' ratios,
the peak resident memory of one palix run (/usr/bin/time -f %M), and the
bytes and files the export wrote.
"""
import os
import statistics
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from listing_bench import paired, peak_memory_kb, timed, workers_of_palix  # noqa: E402

# Section, what it exports, and the outputs beside the listing (a file of
# TEMP1 or, ending in "/", a folder reached through its link).
SECTIONS = [
    ("1", "", []),
    ("7", "HTML, TXT, JSON", ["ALLFILES.html", "ALLFILES.txt", "ALLFILES.json"]),
    ("2", "SITE", ["ALLFILES/"]),
    ("3", "ATOM", ["ALLFILES.atom"]),
    ("4", "FILESBBS", ["ALLFILES-filesbbs/"]),
]


def ensure_board(make_board, board, entries):
    if os.path.exists(os.path.join(board, ".complete")):
        return
    subprocess.run(["rm", "-rf", board], check=True)
    print(f"generating {board} ...", file=sys.stderr, flush=True)
    # --no-disk: no file bodies; the exports do not look at them without URLBASE.
    subprocess.run([make_board, "generate", board, "--dirs", "1000", "--files", str(entries), "--no-disk"],
                   check=True, stdout=subprocess.DEVNULL)
    with open(os.path.join(board, "WWIV.INI"), "ab") as ini:
        for section, exports, _ in SECTIONS[1:]:
            ini.write((f"\r\n[PALIX-{section}]\r\nFILENAME=ALLFILES\r\nARCNAME=ALLFILES\r\nUPLDDIR=UPLOADS\r\n"
                       f"EXTENDED=2\r\nTOPTEN=Y\r\nDSL=255\r\nEXPORTS={exports}\r\n").encode())
    open(os.path.join(board, ".complete"), "w").close()


def folder_manifest(folder, manifest):
    """The folder's files as "BYTES NAME" lines; their count and bytes."""
    files = sorted((entry.name, entry.stat().st_size) for entry in os.scandir(folder) if entry.is_file())
    with open(manifest, "w") as f:
        f.writelines(f"{size} {name}\n" for name, size in files)
    return len(files), sum(size for _, size in files)


def main():
    palix, make_board, io_floor, bench_dir = sys.argv[1:5]
    sizes = [int(n) for n in sys.argv[5:]] or [1000000]
    runs = int(os.environ.get("RUNS", "9"))
    env = dict(os.environ, TZ=os.environ.get("TZ", "UTC"), WWIV_INSTANCE="1")
    env.pop("PALIX_DRIVES", None)
    threads = workers_of_palix(env)
    only = [name.strip() for name in os.environ.get("ONLY", "").split(",") if name.strip()]
    print(f"{len(os.sched_getaffinity(0))} processors; palix with {threads} workers against a floor reading with "
          f"{threads} threads; {runs} interleaved pairs a row, page cache warm")
    print(f"{'entries':<9} {'exports':<16} {'palix_s':>8} {'floor_s':>8} {'ratio':>6} {'peak_kb':>8} "
          f"{'export_b':>11} {'files':>6}")
    for entries in sizes:
        board = os.path.join(bench_dir, f"board-{entries}")
        ensure_board(make_board, board, entries)
        temp = os.path.join(board, "TEMP1")
        floor_dir = os.path.join(board, "FLOOR")  # no board directory: removed at the end
        os.makedirs(floor_dir, exist_ok=True)
        for section, exports, outputs in SECTIONS:
            if only and (exports or "listing") not in only:
                continue
            palix_argv = [palix, section]
            timed(palix_argv, board, env)  # warms the cache and leaves the outputs to size the floor
            floor_argv = [io_floor, os.path.join(board, "DATA"), str(threads), os.path.join(floor_dir, "FLOOR.OUT"),
                          str(os.path.getsize(os.path.join(temp, "ALLFILES.BBS")))]
            export_bytes = export_files = 0
            for output in outputs:
                if output.endswith("/"):
                    manifest = os.path.join(floor_dir, output[:-1] + ".manifest")
                    count, size = folder_manifest(os.path.join(temp, output), manifest)
                    floor_argv += ["--folder", os.path.join(floor_dir, "FLOOR-" + output[:-1]), manifest]
                else:
                    count, size = 1, os.path.getsize(os.path.join(temp, output))
                    floor_argv += [os.path.join(floor_dir, "FLOOR-" + output), str(size)]
                export_bytes += size
                export_files += count
            timed(floor_argv, board, env)
            palix_s, floor_s, ratio = paired(palix_argv, floor_argv, board, env, runs)
            peak = peak_memory_kb(palix, board, env, section)
            print(f"{entries:<9d} {exports or 'listing alone':<16} {palix_s:8.3f} {floor_s:8.3f} {ratio:6.2f} "
                  f"{peak:8d} {export_bytes:11d} {export_files:6d}", flush=True)
        subprocess.run(["rm", "-rf", floor_dir], check=True)


if __name__ == "__main__":
    main()
