#!/usr/bin/env python3
"""Runs tevo-core-parse-files as a user would: on a file tree made in a
temporary folder, comparing what it prints and its exit status."""

import os
import resource
import subprocess
import sys
import tempfile

PROGRAM = os.path.abspath(sys.argv[1])

HELP = (
    "Usage: tevo-core-parse-files [options] <file-or-directory> [...]\n"
    "Options:\n"
    "  -d[=N]                 set debug level (accepted for CLI parity)\n"
    "  -I/path/to/lib         add module include directory (accepted for CLI parity)\n"
    "  --deny=CAP             deny runtime capability (accepted for CLI parity)\n"
    "  --denymodule=MODULE    deny a specific module (accepted for CLI parity)\n"
    "  -h, --help             show this help\n"
)

VALID = "let x := 1;\nfunction f(a) { return a + x; }\nsay f(2);\n"

failures = []


def write(root, path, content):
    full = os.path.join(root, path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, "wb") as file:
        file.write(content.encode() if isinstance(content, str) else content)


def make_tree(root):
    write(root, "tree/a.tvx", VALID)
    write(root, "tree/a/b.tvx", VALID)  # sorts before a-b.tvx: components, not bytes
    write(root, "tree/a-b.tvx", VALID)
    write(root, "tree/module.tvm", "class Point { let x; }\n")
    write(root, "tree/undeclared.tvx", "say missing;\n")
    write(root, "tree/syntax.tvx", "let = ;\n")
    write(root, "tree/runtime_only.tvx", "let x := [1];\ndie \"only at run time\" if x;\n")
    write(root, "tree/latin1.tvx", b"say \"caf\xe9\";\n")
    write(root, "tree/sub/deeper/c.tvm", VALID)
    for skipped in ["notes.txt", "UPPER.TVX", "x.tvx.bak", ".tvx", "noext"]:
        write(root, "tree/" + skipped, "say missing;\n")
    # Links inside a walked directory are never followed.
    os.symlink("undeclared.tvx", os.path.join(root, "tree/link.tvx"))
    os.symlink("sub", os.path.join(root, "tree/linkdir"))
    os.symlink("tree/undeclared.tvx", os.path.join(root, "toplink.tvx"))


def run(root, *arguments, processor_seconds=None):
    def limit():
        resource.setrlimit(resource.RLIMIT_CPU, (processor_seconds, processor_seconds))
    result = subprocess.run([PROGRAM, *arguments], cwd=root, capture_output=True,
                            preexec_fn=limit if processor_seconds else None)
    return result.stdout.decode(), result.stderr.decode(), result.returncode


def check(name, actual, expected):
    if actual != expected:
        failures.append(f"{name}:\n  expected {expected!r}\n  actual   {actual!r}")


def lines(*entries):
    return "".join(f"{mark}  {path}\n" for mark, path in entries)


def main():
    with tempfile.TemporaryDirectory() as root:
        make_tree(root)
        ok, bad = "✅", "❌"
        tree_lines = lines(
            (ok, "tree/a/b.tvx"),
            (ok, "tree/a-b.tvx"),
            (ok, "tree/a.tvx"),
            (bad, "tree/latin1.tvx"),
            (ok, "tree/module.tvm"),
            (ok, "tree/runtime_only.tvx"),
            (ok, "tree/sub/deeper/c.tvm"),
            (bad, "tree/syntax.tvx"),
            (bad, "tree/undeclared.tvx"),
        )
        check("a whole tree", run(root, "tree"), (tree_lines + f"{bad}  total: 6 passed, 3 failed\n", "", 1))
        check("a trailing slash stays", run(root, "tree/sub/")[0], lines((ok, "tree/sub/deeper/c.tvm")))
        check("one file, no total", run(root, "tree/a.tvx"), (lines((ok, "tree/a.tvx")), "", 0))
        check("a module named directly", run(root, "tree/module.tvm"), (lines((ok, "tree/module.tvm")), "", 0))
        check(
            "duplicates run once",
            run(root, "tree/sub", "tree/sub/deeper/c.tvm", "tree//sub/./deeper/c.tvm", "tree/sub"),
            (lines((ok, "tree/sub/deeper/c.tvm")), "", 0),
        )
        check(
            "two files, a total",
            run(root, "tree/a.tvx", "tree/a-b.tvx"),
            (lines((ok, "tree/a-b.tvx"), (ok, "tree/a.tvx")) + f"{ok}  total: 2 passed, 0 failed\n", "", 0),
        )
        check("a link named directly is followed", run(root, "toplink.tvx"), (lines((bad, "toplink.tvx")), "", 1))
        check("other files named directly are skipped", run(root, "tree/notes.txt"), ("", "", 0))
        check(
            "options are accepted and ignored",
            run(root, "-I", "lib", "-Iother", "--deny=fs, net,,proc", "--denymodule", "x", "-d", "-d3", "-d=", "tree/a.tvx"),
            (lines((ok, "tree/a.tvx")), "", 0),
        )
        check("help wins over a bad option", run(root, "-x", "-h"), (HELP, "", 0))
        check("help wins after --", run(root, "--", "-h"), (HELP, "", 0))
        check("--help", run(root, "tree", "--help"), (HELP, "", 0))
        check("-q is not an option here", run(root, "-q", "tree/a.tvx"), ("", "unsupported option: -q\n", 2))
        check("-Q is not an option here", run(root, "tree/a.tvx", "-Q"), ("", "unsupported option: -Q\n", 2))
        check("bad debug level", run(root, "-d=abc", "tree/a.tvx"),
              ("", "debug level must be a non-negative integer\n", 2))
        check("too large a debug level", run(root, "-d4294967296", "tree/a.tvx"),
              ("", "debug level must be a non-negative integer\n", 2))
        check("missing option value", run(root, "tree/a.tvx", "--deny"), ("", "expected value after --deny\n", 2))
        usage = "usage: tevo-core-parse-files [options] <file-or-directory> [...]\n"
        check("no path", run(root), ("", usage, 2))
        check("options only", run(root, "-d", "-Ilib"), ("", usage, 2))
        check("-- makes paths", run(root, "--", "-q"),
              ("", "failed to stat -q: No such file or directory (os error 2)\n", 2))
        check("a path that does not exist", run(root, "tree/a.tvx", "missing"),
              ("", "failed to stat missing: No such file or directory (os error 2)\n", 2))
        # Templates nested as deep as they may go around a long text: each
        # level is lexed once more when its interpolation is parsed, which
        # takes a moment; copying the sources nested in it at every level
        # took the cube of the depth, far past this bound.
        write(root, "deep.tvx", "`${" * 998 + '"' + "x" * 150000 + '"' + "}`" * 998 + "\n")
        check("templates nested as deep as they may go", run(root, "deep.tvx", processor_seconds=20),
              (lines((ok, "deep.tvx")), "", 0))
        if os.geteuid() != 0:  # root reads every directory
            locked = os.path.join(root, "tree/sub/locked")
            os.mkdir(locked)
            os.chmod(locked, 0)
            check("an unreadable directory", run(root, "tree/sub"),
                  ("", "failed to read directory tree/sub/locked: Permission denied (os error 13)\n", 2))
            os.chmod(locked, 0o700)
    if failures:
        print("\n".join(failures))
        return 1
    print("tevo-core-parse-files: every case passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
