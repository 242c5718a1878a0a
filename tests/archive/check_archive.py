#!/usr/bin/env python3
"""Cross-checks std/archive against the system's archivers, both ways, by
running scripts through tevo-core:

- what Archive.dump writes passes `unzip -t`, Python's zipfile and tarfile,
  GNU tar, gzip and bzip2, and its headers hold the fixed fields, checked
  one by one (compressed streams are never compared to fixed bytes);
- what those tools write (GNU, pax and ustar tar, ZIP64, a code page 437
  name, stored and deflated members, gzip with and without a name,
  concatenated gzip and bzip2 streams) loads as the same paths and bytes.

Usage: check_archive.py TEVO_CORE [--corpus DIR]; with --corpus, the small
archives made here are also copied into DIR as fuzzing seeds."""

import base64
import bz2
import gzip
import io
import json
import os
import shutil
import struct
import subprocess
import sys
import tarfile
import tempfile
import warnings
import zipfile

TEVO = os.path.abspath(sys.argv[1])
CORPUS = sys.argv[sys.argv.index("--corpus") + 1] if "--corpus" in sys.argv else None
failures = []

LONG_PATH = "deep/" + "d" * 60 + "/" + "e" * 60 + "/" + "file-with-long-name.txt"  # 150 bytes
assert len(LONG_PATH.encode()) == 150
ENTRIES = [
    ("a.txt", b"hello\n"),
    ("dir/caf\u00e9.txt", "d\u00e9j\u00e0 vu\n".encode()),
    ("empty", b""),
    ("bin/all-bytes", bytes(range(256)) * 40),
    (LONG_PATH, b"long\n" * 100),
]

READER = r"""
from std/archive import Archive;
from std/io import Path;
from std/string/base64 import encode;
function __main__(args) {
    for (file in args) {
        try {
            let archive := Archive.load(new Path(path: file));
            say "archive\t" _ archive{format};
            for (e in archive{entries}) {
                say "entry\t" _ (e{path} == null ? "<none>" : e{path}) _ "\t" _ encode(e{data});
            }
        } catch (e) {
            say "error\t" _ e;
        }
    }
}
"""

WRITER = r"""
from std/archive import Archive;
from std/io import Path;
from std/data/json import JSON;
from std/string/base64 import decode;
function __main__(args) {
    for (job in new JSON().load(new Path(path: args[0]))) {
        let entries := [];
        for (e in job{entries}) { entries.push({path: e{path}, data: decode(e{data})}); }
        let i := 0;
        while (i < job{empty_members}) { i := i + 1; entries.push({path: "m" _ i, data: ''}); }
        Archive.dump(new Path(path: job{out}), {entries: entries}, job{format});
    }
}
"""


def check(name, actual, expected):
    if actual != expected:
        failures.append(f"{name}:\n  expected {expected!r}\n  actual   {actual!r}")


def run(command, **kwargs):
    return subprocess.run(command, capture_output=True, stdin=subprocess.DEVNULL, **kwargs)


def tevo(root, source, *arguments):
    script = os.path.join(root, "script.tvx")
    with open(script, "w") as file:
        file.write(source)
    result = run([TEVO, script, *arguments])
    if result.returncode != 0:
        sys.exit(f"tevo-core {arguments}: {result.stderr.decode(errors='replace')}")
    return result.stdout.decode()


def load_all(root, files):
    """What Archive.load makes of each file: (format, [(path, bytes)]) or the error text."""
    results, current = [], None
    for line in tevo(root, READER, *files).splitlines():
        kind, _, rest = line.partition("\t")
        if kind == "archive":
            current = (rest, [])
            results.append(current)
        elif kind == "entry":
            path, _, data = rest.partition("\t")
            current[1].append((None if path == "<none>" else path, base64.b64decode(data)))
        elif kind == "error":
            results.append(rest)
    return results


def dump_all(root, jobs):
    spec = os.path.join(root, "jobs.json")
    for job in jobs:
        job["entries"] = [{"path": p, "data": base64.b64encode(d).decode()} for p, d in job.get("entries", [])]
        job.setdefault("empty_members", 0)
    with open(spec, "w") as file:
        json.dump(jobs, file)
    tevo(root, WRITER, spec)


def seed(path):
    if CORPUS and os.path.getsize(path) <= 64 * 1024:
        shutil.copy(path, os.path.join(CORPUS, os.path.basename(path)))


# --- what we write ---------------------------------------------------------

def check_zip_headers(name, data, entries):
    """The fixed fields of every local and central header and of the end record."""
    with zipfile.ZipFile(io.BytesIO(data)) as archive:
        check(f"{name}: zipfile's test", archive.testzip(), None)
        check(f"{name}: zipfile's names", archive.namelist(), [p for p, _ in entries])
        check(f"{name}: zipfile's contents", [archive.read(p) for p, _ in entries], [d for _, d in entries])
        for info in archive.infolist():
            utf8 = 0x800 if not info.filename.isascii() else 0
            check(f"{name}: central fields of {info.filename}",
                  (info.create_system, info.create_version, info.extract_version, info.flag_bits,
                   info.compress_type, info.date_time, info.external_attr, info.extra, info.comment),
                  (3, 46, 20, utf8, 8, (1980, 1, 1, 0, 0, 0), 0x81A40000, b"", b""))
            local = data[info.header_offset:info.header_offset + 30]
            (signature, needed, flags, method, time, date, crc, compressed, size, name_length,
             extra_length) = struct.unpack("<IHHHHHIIIHH", local)
            check(f"{name}: local header of {info.filename}",
                  (signature, needed, flags, method, time, date, crc, compressed, size, extra_length),
                  (0x04034B50, 20, utf8, 8, 0, 0x21, info.CRC, info.compress_size, info.file_size, 0))
        check(f"{name}: archive comment", archive.comment, b"")


def check_tar_headers(name, data, entries):
    with tarfile.open(fileobj=io.BytesIO(data)) as archive:
        members = archive.getmembers()
        check(f"{name}: tarfile's names", [m.name for m in members], [p for p, _ in entries])
        check(f"{name}: tarfile's contents", [archive.extractfile(m).read() for m in members],
              [d for _, d in entries])
        for member in members:
            check(f"{name}: fields of {member.name}",
                  (member.isreg(), member.mode, member.mtime, member.uid, member.gid, member.uname, member.gname),
                  (True, 0o644, 0, 0, 0, "", ""))
    # The raw headers: GNU magic and version, NUL type, a long-name member
    # before the long path, two zero blocks at the end and nothing after.
    at, names = 0, []
    while data[at:at + 512] != bytes(512):
        header = data[at:at + 512]
        check(f"{name}: magic at {at}", header[257:265], b"ustar  \0")
        size = int(header[124:136].rstrip(b"\0 ") or b"0", 8)
        stored = int(header[148:154], 8)
        check(f"{name}: checksum at {at}", (stored, header[154:156]),
              (sum(header[:148]) + 256 + sum(header[156:]), b"\0 "))
        names.append((header[156:157], header[:100].rstrip(b"\0")))
        at += 512 + (size + 511) // 512 * 512
    check(f"{name}: end marker", data[at:], bytes(1024))
    expected = []
    for path, _ in entries:
        if len(path.encode()) >= 100:
            expected.append((b"L", b"././@LongLink"))
        expected.append((b"\0", path.encode()[:100]))
    check(f"{name}: header types and names", names, expected)


def check_with_tools(name, path, kind, entries, root):
    if kind == "zip":
        result = run(["unzip", "-t", path])
        check(f"{name}: unzip -t", (result.returncode, b"No errors detected" in result.stdout), (0, True))
        return
    flags = {"tar": "", "tar.gz": "z", "tar.bz2": "j"}[kind]
    target = os.path.join(root, "extracted-" + kind)
    os.makedirs(target)
    result = run(["tar", f"-x{flags}f", path, "-C", target])
    check(f"{name}: GNU tar extracts", (result.returncode, result.stderr), (0, b""))
    for member, data in entries:
        with open(os.path.join(target, member), "rb") as file:
            check(f"{name}: GNU tar's {member}", file.read(), data)
    if kind != "tar":
        program = "gzip" if kind == "tar.gz" else "bzip2"
        check(f"{name}: {program} -t", run([program, "-t", path]).returncode, 0)


def check_written(root):
    out = {kind: os.path.join(root, "ours." + kind) for kind in ("zip", "tar", "tar.gz", "tar.bz2")}
    single = b"one member's bytes\n" * 50
    jobs = [{"out": path, "format": kind, "entries": ENTRIES} for kind, path in out.items()]
    jobs += [
        {"out": os.path.join(root, "named.gz"), "format": "gz", "entries": [("dir/notes.txt", single)]},
        {"out": os.path.join(root, "unnamed.gz"), "format": "gz", "entries": [(None, single)]},
        {"out": os.path.join(root, "single.bz2"), "format": "bz2", "entries": [("x", single)]},
        {"out": os.path.join(root, "empty.zip"), "format": "zip"},
        {"out": os.path.join(root, "empty.tar"), "format": "tar"},
        {"out": os.path.join(root, "zip64-count.zip"), "format": "zip", "empty_members": 65536},
    ]
    dump_all(root, jobs)

    for kind, path in out.items():
        with open(path, "rb") as file:
            data = file.read()
        seed(path)
        if kind == "zip":
            check_zip_headers("zip", data, ENTRIES)
        else:
            plain = {"tar": data, "tar.gz": gzip.decompress(data) if kind == "tar.gz" else None,
                     "tar.bz2": bz2.decompress(data) if kind == "tar.bz2" else None}[kind]
            check_tar_headers(kind, plain, ENTRIES)
        check_with_tools(kind, path, kind, ENTRIES, root)

    # gzip: the header field by field, then gzip itself.
    for name, stored_name in (("named.gz", b"notes.txt"), ("unnamed.gz", None)):
        path = os.path.join(root, name)
        with open(path, "rb") as file:
            data = file.read()
        seed(path)
        header = data[:10]
        check(f"{name}: header", (header[:3], header[3], header[4:8], header[8], header[9]),
              (b"\x1f\x8b\x08", 0x08 if stored_name else 0, b"\0\0\0\0", 0, 255))
        if stored_name:
            check(f"{name}: FNAME", data[10:10 + len(stored_name) + 1], stored_name + b"\0")
        check(f"{name}: trailer", struct.unpack("<II", data[-8:]),
              (zlib_crc(single), len(single)))
        result = run(["gzip", "-dc", path])
        check(f"{name}: gzip -dc", (result.returncode, result.stdout), (0, single))
    bz = os.path.join(root, "single.bz2")
    seed(bz)
    with open(bz, "rb") as file:
        check("bz2: stream header", file.read(4), b"BZh9")
    result = run(["bzip2", "-dc", bz])
    check("bz2: bzip2 -dc", (result.returncode, result.stdout), (0, single))

    with open(os.path.join(root, "empty.zip"), "rb") as file:
        check("empty zip: the end record alone", file.read(), b"PK\x05\x06" + bytes(18))
    with open(os.path.join(root, "empty.tar"), "rb") as file:
        check("empty tar: two zero blocks", file.read(), bytes(1024))

    # 65 536 members overflow the classic count: ZIP64 end record and
    # locator, the classic counts at their marker.
    path = os.path.join(root, "zip64-count.zip")
    with open(path, "rb") as file:
        data = file.read()
    end = data[-22:]
    check("zip64 by count: classic counts", struct.unpack("<HH", end[8:12]), (0xFFFF, 0xFFFF))
    locator = data[-42:-22]
    check("zip64 by count: locator", locator[:4], b"PK\x06\x07")
    record_at = struct.unpack("<Q", locator[8:16])[0]
    record = data[record_at:record_at + 56]
    check("zip64 by count: end record", (record[:4], struct.unpack("<QHHIIQQ", record[4:40])),
          (b"PK\x06\x06", (44, 0x032E, 45, 0, 0, 65536, 65536)))
    with zipfile.ZipFile(path) as archive:
        check("zip64 by count: zipfile reads every member", len(archive.infolist()), 65536)
        check("zip64 by count: zipfile's test", archive.testzip(), None)
    result = run(["unzip", "-tq", path])
    check("zip64 by count: unzip -t", result.returncode, 0)


def zlib_crc(data):
    import zlib
    return zlib.crc32(data)


# --- what the tools write ---------------------------------------------------

def make_tree(root):
    """A folder to archive with the tools: files, a long path, an empty
    folder and a symbolic link (the last two are not entries)."""
    tree = os.path.join(root, "tree")
    for path, data in ENTRIES:
        full = os.path.join(tree, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "wb") as file:
            file.write(data)
    os.makedirs(os.path.join(tree, "empty-folder"))
    os.symlink("a.txt", os.path.join(tree, "link"))
    return tree


def tool_archives(root, tree):
    """(file, format, expected entries in order) for archives the tools wrote."""
    made = []
    files = sorted(p for p, _ in ENTRIES)
    by_path = dict(ENTRIES)
    tree_entries = [(p, by_path[p]) for p in files]

    for form in ("gnu", "pax", "ustar"):
        path = os.path.join(root, f"tool-{form}.tar")
        result = run(["tar", f"--format={form}", "-cf", path, "-C", tree, "--sort=name", "link",
                      "empty-folder", *files])
        check(f"tar --format={form}", (result.returncode, result.stderr), (0, b""))
        made.append((path, "tar", tree_entries))
    for suffix, flag in (("tar.gz", "z"), ("tgz", "z"), ("tar.bz2", "j")):
        path = os.path.join(root, f"tool.{suffix}")
        run(["tar", f"-c{flag}f", path, "-C", tree, *files])
        made.append((path, "tar.bz2" if flag == "j" else "tar.gz", tree_entries))

    # Python's tarfile in its three formats, through an in-memory tree.
    for form, name in ((tarfile.GNU_FORMAT, "gnu"), (tarfile.PAX_FORMAT, "pax"), (tarfile.USTAR_FORMAT, "ustar")):
        path = os.path.join(root, f"python-{name}.tar")
        with tarfile.open(path, "w", format=form) as archive:
            for member, data in ENTRIES:
                info = tarfile.TarInfo(member)
                info.size = len(data)
                archive.addfile(info, io.BytesIO(data))
            folder = tarfile.TarInfo("folder")
            folder.type = tarfile.DIRTYPE
            archive.addfile(folder)
        made.append((path, "tar", list(ENTRIES)))

    # zip: stored and deflated members, a directory, a duplicate name,
    # ZIP64 extra fields on every member.
    path = os.path.join(root, "python.zip")
    warnings.filterwarnings("ignore", "Duplicate name")
    with zipfile.ZipFile(path, "w") as archive:
        archive.writestr("stored.txt", b"kept as it is\n", compress_type=zipfile.ZIP_STORED)
        archive.writestr("folder/", b"")
        archive.writestr("deflated.txt", b"squeezed " * 500, compress_type=zipfile.ZIP_DEFLATED)
        archive.writestr("stored.txt", b"a second member of the same name\n")
    made.append((path, "zip", [("stored.txt", b"kept as it is\n"), ("deflated.txt", b"squeezed " * 500),
                               ("stored.txt", b"a second member of the same name\n")]))
    path = os.path.join(root, "python-zip64.zip")
    with zipfile.ZipFile(path, "w", compression=zipfile.ZIP_DEFLATED) as archive:
        for member, data in ENTRIES:
            with archive.open(member, "w", force_zip64=True) as file:
                file.write(data)
    made.append((path, "zip", list(ENTRIES)))

    # A code page 437 name: flag bit 11 clear, byte 0x82 is "é".
    path = os.path.join(root, "cp437.zip")
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w", compression=zipfile.ZIP_DEFLATED) as archive:
        archive.writestr("cafX.txt", b"code page 437\n")
    with open(path, "wb") as file:
        file.write(buffer.getvalue().replace(b"cafX.txt", b"caf\x82.txt"))
    made.append((path, "zip", [("caf\u00e9.txt", b"code page 437\n")]))

    # gzip with and without a stored name, concatenated members, and
    # concatenated bzip2 streams.
    source = os.path.join(root, "notes.txt")
    with open(source, "wb") as file:
        file.write(b"gzip's own member\n" * 20)
    run(["gzip", "-k", "-f", source])
    shutil.move(source + ".gz", os.path.join(root, "renamed.gz"))
    made.append((os.path.join(root, "renamed.gz"), "gz", [("notes.txt", b"gzip's own member\n" * 20)]))
    with open(os.path.join(root, "nameless.txt.gz"), "wb") as file:
        file.write(run(["gzip", "-n", "-c", source]).stdout)
    made.append((os.path.join(root, "nameless.txt.gz"), "gz", [("nameless.txt", b"gzip's own member\n" * 20)]))
    with open(os.path.join(root, "joined.gz"), "wb") as file:
        file.write(run(["gzip", "-c", source]).stdout + gzip.compress(b"second member\n") + b"\0\0trailing")
    made.append((os.path.join(root, "joined.gz"), "gz", [("notes.txt", b"gzip's own member\n" * 20 + b"second member\n")]))
    with open(os.path.join(root, "joined.bz2"), "wb") as file:
        file.write(run(["bzip2", "-c", source]).stdout + bz2.compress(b"second stream\n"))
    made.append((os.path.join(root, "joined.bz2"), "bz2", [("joined", b"gzip's own member\n" * 20 + b"second stream\n")]))
    return made


def check_read(root):
    tree = make_tree(root)
    made = tool_archives(root, tree)
    results = load_all(root, [path for path, _, _ in made])
    check("one result per archive", len(results), len(made))
    for (path, kind, entries), result in zip(made, results):
        seed(path)
        check(f"load {os.path.basename(path)}", result, (kind, entries))


def main():
    with tempfile.TemporaryDirectory() as root:
        writing = os.path.join(root, "writing")
        reading = os.path.join(root, "reading")
        os.makedirs(writing)
        os.makedirs(reading)
        check_written(writing)
        check_read(reading)
    for failure in failures:
        print(failure)
    print(f"{'failed' if failures else 'passed'}: archive cross-check")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
