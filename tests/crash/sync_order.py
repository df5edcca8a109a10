#!/usr/bin/env python3
"""Checks, in an strace -y trace of one publish by palix, that what reaches
the disk does so in an order a power cut cannot break:

- the new list archive is synced (fsync or fdatasync of the file) before it
  is renamed over the old one, and the directory it is renamed into is
  synced after the rename;
- before the first write into the upload directory's NAME.DIR or NAME.EXT,
  some other file (a journal of what is about to be overwritten) has been
  synced;
- each of NAME.DIR and NAME.EXT that was written is synced after its last
  write;
- each of them goes from its old to its new content in one write: another
  node reading it between two writes, or between a write and a cut of its
  length, would read a torn list.

Usage: sync_order.py TRACE ARCHIVE_PATH DIR_FILE EXT_FILE
Prints one line per fault; exits 1 when there is any.
"""
import os
import re
import sys

CALL = re.compile(r'^(?:\d+\s+)?([a-z0-9_]+)\((.*)\)\s+=\s+(-?\d+)')
FD = re.compile(r'^(\d+)<([^>]*)>')
PATHS = re.compile(r'"((?:[^"\\]|\\.)*)"')


def main():
    trace, archive, dir_file, ext_file = sys.argv[1:5]
    archive, dir_file, ext_file = (os.path.realpath(p) for p in (archive, dir_file, ext_file))
    lists = {dir_file, ext_file}
    events = []  # (call, fd path or None, [path arguments])
    for line in open(trace, encoding="latin-1"):
        m = CALL.match(line)
        if not m or int(m.group(3)) < 0:
            continue
        call, args = m.group(1), m.group(2)
        fd = FD.match(args)
        events.append((call, os.path.realpath(fd.group(2)) if fd else None, PATHS.findall(args)))

    # Files renamed onto the archive are the archive, not a journal.
    sources = {os.path.realpath(e[2][0]) for e in events
               if e[0].startswith("rename") and len(e[2]) == 2 and os.path.realpath(e[2][1]) == archive}
    if not sources:
        print("the trace holds no rename of the list archive")
        return 1
    not_journals = lists | sources | {archive, os.path.dirname(archive)}

    faults = []
    synced = set()       # paths synced so far
    synced_at = {}       # path -> index of its last sync
    written_at = {}      # path -> index of its last write
    first_list_write = None
    for i, (call, fd_path, paths) in enumerate(events):
        if call in ("fsync", "fdatasync") and fd_path:
            synced.add(fd_path)
            synced_at[fd_path] = i
        elif call in ("write", "pwrite64", "ftruncate") and fd_path:
            written_at[fd_path] = i
            if fd_path in lists and first_list_write is None:
                first_list_write = i
                if not [p for p in synced - not_journals if not os.path.isdir(p)]:
                    faults.append(f"{os.path.basename(fd_path)} is written before any journal was synced")
        elif call.startswith("rename") and len(paths) == 2:
            source, target = (os.path.realpath(p) for p in paths)
            if target != archive:
                continue
            if synced_at.get(source, -1) < written_at.get(source, -1) or source not in synced:
                faults.append(f"{os.path.basename(source)} is renamed over {os.path.basename(target)} unsynced")
            later = [e for e in events[i + 1:] if e[0] in ("fsync", "fdatasync") and e[1] == os.path.dirname(target)]
            if not later:
                faults.append(f"the directory {os.path.dirname(target)} is not synced after the rename")
    for path in lists:
        if path in written_at and synced_at.get(path, -1) < written_at[path]:
            faults.append(f"{os.path.basename(path)} is not synced after its last write")
        changes = [e[0] for e in events if e[1] == path and e[0] in ("write", "pwrite64", "ftruncate")]
        writes = [c for c in changes if c != "ftruncate"]
        if len(writes) > 1:
            faults.append(f"{os.path.basename(path)} changes in {len(writes)} writes, not one")
        if writes and len(changes) > len(writes):
            faults.append(f"{os.path.basename(path)} is cut apart from its write: a reader in between "
                          "sees a torn list")
    for f in faults:
        print(f)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
