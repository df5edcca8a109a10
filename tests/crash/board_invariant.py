#!/usr/bin/env python3
"""Checks a generated board after a publish against a copy taken before it.

What must hold, whatever happened to the run (a kill, a full disk, a second
node): the upload directory's NAME.DIR holds every other entry exactly once,
byte for byte and in order; exactly one entry for the list archive, naming
the archive on disk with its size (or the old entry with the old archive,
as before the run); NAME.EXT holds that entry's text and every other record
unchanged; STATUS.DAT differs only in its upload counter, grown by an
allowed amount; the sysop log only grew; no other file of the board (or
outside it) changed, and nothing was left behind in the upload directory.

Prints one line per fault and exits 1 when there is any, 0 otherwise; with
--verbose it also says which state it found ("before" or "published").
"""
import argparse
import io
import os
import sys
import zipfile

RECORD = 144
MARKER = b"|MARKER|"
HAS_DESCRIPTION = 0x8000


def aligned(name):
    base, _, ext = name.upper().partition(".")
    return (base[:8].ljust(8) + "." + ext[:3].ljust(3)).encode("ascii")


def read(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except FileNotFoundError:
        return None


def field(record, start, width):
    raw = record[start:start + width]
    return raw.split(b"\0", 1)[0]


def dir_entries(data, faults, label):
    """The entries of a NAME.DIR image (records 1..count), or None."""
    if data is None:
        faults.append(f"{label}: NAME.DIR is missing")
        return None
    if len(data) < RECORD:
        faults.append(f"{label}: NAME.DIR has no header ({len(data)} bytes)")
        return None
    header = data[:RECORD]
    if field(header, 0, 13) != MARKER:
        faults.append(f"{label}: NAME.DIR header lacks its marker")
    count = int.from_bytes(header[140:144], "little")
    if count > 32767 or (count + 1) * RECORD > len(data):
        faults.append(f"{label}: NAME.DIR header counts {count} entries but the file holds "
                      f"{len(data) // RECORD - 1} records")
        count = min(count, len(data) // RECORD - 1)
    return [data[k * RECORD:(k + 1) * RECORD] for k in range(1, count + 1)]


def ext_records(data, faults, label):
    """NAME.EXT as a list of (name, text) in file order."""
    records = []
    if data is None:
        return records
    at = 0
    while at < len(data):
        if at + 15 > len(data):
            faults.append(f"{label}: NAME.EXT ends inside a record head at byte {at}")
            break
        name = field(data, at, 13)
        length = int.from_bytes(data[at + 13:at + 15], "little")
        if at + 15 + length > len(data):
            faults.append(f"{label}: NAME.EXT record {name!r} at byte {at} is cut short")
            break
        # A blank record (no name) holds no file's text: PALIX keeps a list's
        # length with them, so it changes in one write.
        if name:
            records.append((name, data[at + 15:at + 15 + length]))
        at += 15 + length
    return records


def diz_parts(archive_bytes, faults):
    """(description, extended text) the archive's FILE_ID.DIZ gives, or None."""
    try:
        with zipfile.ZipFile(io.BytesIO(archive_bytes)) as z:
            bad = z.testzip()
            if bad is not None:
                faults.append(f"archive: member {bad} is damaged")
            names = z.namelist()
            if not any(n.upper().endswith(".BBS") for n in names):
                faults.append(f"archive: holds no listing ({names})")
            if "FILE_ID.DIZ" not in names:
                faults.append(f"archive: holds no FILE_ID.DIZ ({names})")
                return None
            diz = z.read("FILE_ID.DIZ")[:2560]
    except zipfile.BadZipFile as e:
        faults.append(f"archive: not a whole zip ({e})")
        return None
    start = 0
    while start < len(diz) and diz[start:start + 1] == b"\n":
        start += 1
    cut = diz.find(b"\n", start)
    first = diz[start:] if cut < 0 else diz[start:cut]
    rest = b"" if cut < 0 else diz[cut + 1:]
    rest = rest.replace(b"\x1a", b" ").replace(b"\x0c", b" ")
    return first[:48], rest


def tree(root):
    """Relative path -> bytes (files) or None (directories) under root."""
    found = {}
    for here, dirs, files in os.walk(root):
        for d in dirs:
            p = os.path.join(here, d)
            found[os.path.relpath(p, root)] = "link" if os.path.islink(p) else None
        for f in files:
            p = os.path.join(here, f)
            rel = os.path.relpath(p, root)
            found[rel] = ("link", os.readlink(p)) if os.path.islink(p) else read(p)
    return found


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("before")
    ap.add_argument("after")
    ap.add_argument("--data", default="DATA")
    ap.add_argument("--base", default="UPLOADS", help="base name of the upload directory")
    ap.add_argument("--upload-path", default="FILES/UPLOADS")
    ap.add_argument("--archive", default="ALLFILES.ZIP")
    ap.add_argument("--logs", default="LOGS")
    ap.add_argument("--temp-prefix", default="TEMP", help="node temp dirs: top-level dirs with this prefix")
    ap.add_argument("--uploads-grew", default="0,1", help="allowed growths of the upload counter")
    ap.add_argument("--expect", choices=["either", "published"], default="either")
    ap.add_argument("--outside", action="append", default=[], help="BEFORE_COPY:LIVE_DIR pairs that must match")
    ap.add_argument("--logged", action="store_true", help="the upload must have been logged in the sysop log")
    ap.add_argument("--allow-pending", action="store_true",
                    help="a publish left unfinished, with a file of its own left to finish it from, is no fault")
    ap.add_argument("--verbose", action="store_true", help="say the state found: before, published or none")
    args = ap.parse_args()

    faults = []      # the board is torn: what no later run can set right
    unfinished = []  # the publish is not (yet) whole: a journal may finish it
    b = lambda *p: os.path.join(args.before, *p)
    a = lambda *p: os.path.join(args.after, *p)
    arch_name = aligned(args.archive)
    dir_rel = os.path.join(args.data, args.base + ".DIR")
    ext_rel = os.path.join(args.data, args.base + ".EXT")
    status_rel = os.path.join(args.data, "STATUS.DAT")
    arch_rel = os.path.join(args.upload_path, args.archive)

    # NAME.DIR: the other entries once each, in order, byte for byte.
    before_entries = dir_entries(read(b(dir_rel)), faults, "before") or []
    after_entries = dir_entries(read(a(dir_rel)), faults, "after")
    if after_entries is None:
        after_entries = []
    is_arch = lambda e: e[:12] == arch_name
    others_before = [e for e in before_entries if not is_arch(e)]
    others_after = [e for e in after_entries if not is_arch(e)]
    if others_after != others_before:
        from collections import Counter
        cb, ca = Counter(others_before), Counter(others_after)
        lost = [field(e, 0, 13).decode("latin-1") for e in cb if ca[e] < cb[e]]
        extra = [field(e, 0, 13).decode("latin-1") for e in ca if ca[e] > cb[e]]
        if lost:
            faults.append(f"NAME.DIR: {len(lost)} other entries lost or changed: {lost[:5]}")
        if extra:
            faults.append(f"NAME.DIR: {len(extra)} other entries doubled or changed: {extra[:5]}")
        if not lost and not extra:
            faults.append("NAME.DIR: the other entries changed their order")
    arch_before = [e for e in before_entries if is_arch(e)]
    arch_after = [e for e in after_entries if is_arch(e)]

    archive_before = read(b(arch_rel))
    archive_after = read(a(arch_rel))
    ext_before = read(b(ext_rel))
    ext_after = read(a(ext_rel))
    recs_before = ext_records(ext_before, faults, "before")
    recs_after = ext_records(ext_after, faults, "after")
    if [r for r in recs_after if r[0] != arch_name] != [r for r in recs_before if r[0] != arch_name]:
        faults.append("NAME.EXT: the other files' extended descriptions changed")
    arch_texts = [r[1] for r in recs_after if r[0] == arch_name]

    state = None
    if arch_after == arch_before and archive_after == archive_before and ext_after == ext_before:
        state = "before"
    elif len(arch_after) != 1:
        unfinished.append(f"NAME.DIR: {len(arch_after)} entries for {args.archive}, not one")
    else:
        state = "published"
        entry = arch_after[0]
        size = int.from_bytes(entry[140:144], "little")
        if archive_after is None:
            unfinished.append(f"NAME.DIR: the entry names {args.archive}, which is not on disk")
        else:
            if size != len(archive_after):
                unfinished.append(f"NAME.DIR: the entry says {size} bytes, {args.archive} has {len(archive_after)}")
            parts = diz_parts(archive_after, faults)
            flags = int.from_bytes(entry[134:136], "little")
            if parts is not None:
                description, extended = parts
                if field(entry, 13, 59).rstrip(b"\r") != description.rstrip(b"\r"):
                    unfinished.append(f"NAME.DIR: description {field(entry, 13, 59)!r}, FILE_ID.DIZ says {description!r}")
                if extended:
                    if not flags & HAS_DESCRIPTION:
                        unfinished.append("NAME.DIR: the entry lacks its extended-description flag")
                    if arch_texts != [extended]:
                        unfinished.append(f"NAME.EXT: {len(arch_texts)} records for {args.archive}, "
                                      f"{'none' if not arch_texts else 'not'} holding FILE_ID.DIZ's text")
                elif flags & HAS_DESCRIPTION or arch_texts:
                    unfinished.append("NAME.EXT: a description stands for an archive whose FILE_ID.DIZ has none")
            if flags & HAS_DESCRIPTION and not arch_texts:
                unfinished.append("NAME.EXT: the entry is flagged but NAME.EXT holds no text for it")
    if args.expect == "published" and state != "published":
        unfinished.append(f"expected the archive published, found {state or 'a broken'} state")

    # STATUS.DAT: only the upload counter may move.
    st_b, st_a = read(b(status_rel)), read(a(status_rel))
    if st_b is not None:
        if st_a is None or len(st_a) != len(st_b):
            faults.append("STATUS.DAT: missing or of another length")
        else:
            if st_a[:83] + st_a[85:] != st_b[:83] + st_b[85:]:
                faults.append("STATUS.DAT: bytes other than the upload counter changed")
            grew = (int.from_bytes(st_a[83:85], "little") - int.from_bytes(st_b[83:85], "little")) % 65536
            allowed = {int(x) for x in args.uploads_grew.split(",")}
            if state == "before" and args.expect == "either":
                allowed &= {0}
            if grew not in allowed:
                unfinished.append(f"STATUS.DAT: upload count grew by {grew}, allowed {sorted(allowed)}")

    # Every other file: unchanged; the log only grows; nothing new left.
    tb, ta = tree(args.before), tree(args.after)
    changeable = {dir_rel, ext_rel, status_rel, arch_rel}
    in_temp = lambda rel: rel.split(os.sep)[0].startswith(args.temp_prefix)
    for rel, content in tb.items():
        if rel in changeable or in_temp(rel):
            continue
        if rel.startswith(args.logs + os.sep) and isinstance(content, bytes):
            now = ta.get(rel)
            content = content.rstrip(b"\x1a")  # the end mark a writer replaces
            if not isinstance(now, bytes) or not now.startswith(content):
                faults.append(f"{rel}: the sysop log lost or changed earlier lines")
            elif args.logged and ("# " + args.archive).encode() not in now[len(content):]:
                unfinished.append(f"{rel}: the upload was not logged")
            continue
        if rel not in ta:
            faults.append(f"{rel}: removed")
        elif ta[rel] != content:
            faults.append(f"{rel}: changed")
    for rel, content in ta.items():
        if rel in tb or in_temp(rel) or rel in changeable:
            continue
        if content is None or content == b"":
            continue  # an empty directory or lock file of PALIX's own
        unfinished.append(f"{rel}: left behind ({'link' if isinstance(content, tuple) else len(content)} bytes)")

    for pair in args.outside:
        copy, live = pair.split(":", 1)
        if tree(copy) != tree(live):
            faults.append(f"outside the board: {live} changed")

    # Something left on the board to finish the publish from (a journal).
    leftover = any(line.endswith("bytes)") and ": left behind (" in line for line in unfinished)
    pending = args.allow_pending and not faults and unfinished and leftover
    for f in faults + ([] if pending else unfinished):
        print(f)
    for f in unfinished if pending else []:
        print(f"pending: {f}")
    if args.verbose:
        print(f"state: {state}")
    return 1 if faults or (unfinished and not pending) else 0


if __name__ == "__main__":
    sys.exit(main())
