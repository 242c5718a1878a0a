#!/usr/bin/env python3
"""Runs tevo-core-run-tests as a user would: on test trees made in a
temporary folder, comparing its lines and its exit status."""

import os
import resource
import shutil
import subprocess
import sys
import tempfile

RUNNER = os.path.abspath(sys.argv[1])
INTERPRETER = os.path.join(os.path.dirname(RUNNER), "tevo-core")

PASS = 'say "1..2"; say "ok 1 - one"; say "ok 2 - two";\n'
failures = []


def write(root, path, content):
    full = os.path.join(root, path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, "w") as file:
        file.write(content)


def run(cwd, *arguments, runner=RUNNER, preexec_fn=None):
    result = subprocess.run([runner, *arguments], cwd=cwd, capture_output=True, stdin=subprocess.DEVNULL,
                            preexec_fn=preexec_fn)
    return result.stdout.decode(), result.stderr.decode(), result.returncode


def run_merged(cwd, *arguments):
    """Standard error into the pipe of standard output, as on a terminal."""
    result = subprocess.run([RUNNER, *arguments], cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                            stdin=subprocess.DEVNULL)
    return result.stdout.decode(), result.returncode


def small_stack():
    """An 8 MiB stack as the hard limit, which the programs cannot raise:
    a sanitized child takes seconds to exhaust the 64 MiB it would take."""
    resource.setrlimit(resource.RLIMIT_STACK, (8 << 20, 8 << 20))


def check(name, actual, expected):
    if actual != expected:
        failures.append(f"{name}:\n  expected {expected!r}\n  actual   {actual!r}")


def make_tree(root):
    write(root, "t/pass.tvx", PASS)
    write(root, "t/a/b.tvx", PASS)  # sorts before a-b.tvx: components, not bytes
    write(root, "t/a-b.tvx", PASS)
    write(root, "t/todo.tvx", 'say "1..2"; say "ok 1"; say "not ok 2 # TODO later";\n')
    write(root, "t/skip.tvx", 'say "1..1"; say "not ok 1 # skip"; \n')
    write(root, "t/fail.tvx", 'say "1..1"; say "not ok 1 - broken"; warn "diagnostic";\n')
    write(root, "t/noplan.tvx", 'say "ok 1";\n')
    write(root, "t/short.tvx", 'say "1..3"; say "ok 1";\n')
    write(root, "t/error.tvx", 'say "1..1"; say "ok 1"; say missing_name();\n')
    write(root, "t/runtime_error.tvx", 'say "1..1"; say "ok 1"; die "after the plan";\n')
    # The child's own stack runs out: a sanitized build takes seconds to get
    # there, so this one runs once, on its own, on a small stack.
    write(root, "deep/recursion.tvx", 'say "1..1"; say "ok 1"; function f(n) { f(n) } f(0);\n')
    # TAP lines that other writers than the script's own runtime print
    # into the same stream: a worker thread, a program the script runs.
    write(root, "others/worker.tvx", 'from std/worker import Worker;\n'
                                     'function report() { say "ok 2 - from a worker"; return 1; }\n'
                                     'say "1..2"; say "ok 1 - from the script"; await { Worker.spawn(report, []) };\n')
    write(root, "others/program.tvx", 'from std/proc import Proc;\n'
                                      'say "1..2"; say "ok 1 - from the script";\n'
                                      'Proc.run("cat", [], {stdin: "ok 2 - from cat\\n", capture_stdout: false});\n')
    write(root, "others/program_fails.tvx", 'from std/proc import Proc;\n'
                                            'say "1..2"; say "ok 1 - from the script";\n'
                                            'Proc.run("cat", [], {stdin: "not ok 2 - from cat\\n", capture_stdout: false});\n')
    # Output whose last line has no line feed.
    write(root, "unended/pass.tvx", 'from std/io import STDOUT; say "1..1"; STDOUT.print("ok 1");\n')
    write(root, "unended/fail.tvx", 'from std/io import STDOUT; say "1..1"; STDOUT.print("not ok 1");\n')
    write(root, "unended_errors/warns.tvx", 'from std/io import STDERR; say "1..1"; say "ok 1"; STDERR.print("# note");\n')
    write(root, "probes/probes.tvx", 'from std/test/lowering import fast_path_on; say "1..1"; say "ok 1";\n')
    write(root, "t/notes.txt", "not a test\n")
    write(root, "t/UPPER.TVX", PASS)
    write(root, "t/module.tvm", PASS)
    os.symlink("fail.tvx", os.path.join(root, "t/link.tvx"))  # never followed inside a directory
    # Far more than a pipe holds, on both streams.
    write(root, "big/big.tvx", 'say "1..1"; say "ok 1"; let line := "x"; for (i in 1 ... 18) { line _= line; }'
                               ' say "# ", line; warn "# ", line; say "# ", line; warn "# ", line;\n')
    # Three-byte characters, so that reads of the echoed output end inside one.
    write(root, "wide/wide.tvx", 'say "1..1"; say "ok 1"; let line := "€"; for (i in 1 ... 17) { line _= line; }'
                                 ' say line;\n')


def main():
    with tempfile.TemporaryDirectory() as root:
        make_tree(root)

        out, err, status = run(root, "t/pass.tvx")
        check("one file: its output and its line, no total", (out, status),
              ('1..2\nok 1 - one\nok 2 - two\n✅  t/pass.tvx\n', 0))

        out, err, status = run(root, "-q", "t")
        expected = "".join([
            "✅  t/a/b.tvx\n",
            "✅  t/a-b.tvx\n",
            "❌  t/error.tvx (bad TAP plan: missing top-level plan)\n",
            "❌  t/fail.tvx\n",
            "❌  t/noplan.tvx (bad TAP plan: missing top-level plan)\n",
            "✅  t/pass.tvx\n",
            "❌  t/runtime_error.tvx\n",
            "❌  t/short.tvx (bad TAP plan: planned 3 top-level tests, saw 1)\n",
            "✅  t/skip.tvx\n",
            "✅  t/todo.tvx\n",
        ])
        check("-q: result lines only, in component order", (out, err, status), (expected, "", 1))

        out, err, status = run(root, "-Q", "t/pass.tvx", "t/a", "t/./pass.tvx", "t/a/b.tvx", "t//a-b.tvx",
                               "t/a-b.tvx", "t/fail.tvx")
        check("-Q: one total line; duplicates run once", (out, err, status),
              ("❌  total: 3 passed, 1 failed\n", "", 1))

        out, err, status = run(root, "t/fail.tvx", "t/pass.tvx", "t/runtime_error.tvx")
        check("echoed output, then the lines and the total", (out, status), (
            "1..1\nnot ok 1 - broken\n❌  t/fail.tvx\n1..2\nok 1 - one\nok 2 - two\n✅  t/pass.tvx\n"
            "1..1\nok 1\n❌  t/runtime_error.tvx\n❌  total: 1 passed, 2 failed\n", 1))
        check("the child's standard error is copied through; an error is reported by the child, good TAP or not",
              err, "diagnostic\nruntime error: uncaught exception: Exception: after the plan\n")

        out, err, status = run(root, "deep/recursion.tvx", preexec_fn=small_stack)
        check("a child whose stack runs out reports it", (out, err, status),
              ("1..1\nok 1\n❌  deep/recursion.tvx\n", "runtime error: call stack exhausted: recursion is too deep\n", 1))

        out, err, status = run(root, "-Q", "big")
        check("large output on both streams does not stall", (out, status), ("✅  total: 1 passed, 0 failed\n", 0))

        out, err, status = run(root, "wide/wide.tvx")
        check("characters split between reads are echoed whole", (out, status),
              ("1..1\nok 1\n" + "€" * 2 ** 17 + "\n✅  wide/wide.tvx\n", 0))

        out, err, status = run(root, "others")
        check("TAP from a worker and from a program the script runs is judged with the script's", (out, status), (
            "1..2\nok 1 - from the script\nok 2 - from cat\n✅  others/program.tvx\n"
            "1..2\nok 1 - from the script\nnot ok 2 - from cat\n❌  others/program_fails.tvx\n"
            "1..2\nok 1 - from the script\nok 2 - from a worker\n✅  others/worker.tvx\n"
            "❌  total: 2 passed, 1 failed\n", 1))
        for program in ("program", "program_fails", "worker"):
            status = subprocess.run([RUNNER, "--__tevo-core-run-one", f"others/{program}.tvx"], cwd=root,
                                    capture_output=True, stdin=subprocess.DEVNULL).returncode
            check(f"the child for one script exits as the script does, whoever printed its TAP ({program})",
                  status, 0)

        out, err, status = run(root, "unended")
        check("a verdict starts on a line of its own", (out, status),
              ("1..1\nnot ok 1\n❌  unended/fail.tvx\n1..1\nok 1\n✅  unended/pass.tvx\n"
               "❌  total: 1 passed, 1 failed\n", 1))
        check("nothing is added where nothing is echoed", run(root, "-q", "unended")[0],
              "❌  unended/fail.tvx\n✅  unended/pass.tvx\n")
        check("a line standard error leaves unended", (run(root, "unended_errors"), run_merged(root, "unended_errors")), (
            ("1..1\nok 1\n✅  unended_errors/warns.tvx\n", "# note", 0),  # ended where the verdict goes
            ("1..1\nok 1\n# note\n✅  unended_errors/warns.tvx\n", 0)))  # the verdict's own place

        # The probes into the fast path are the project's tests' own.
        for program in (RUNNER, INTERPRETER):
            out, err, status = run(root, "probes/probes.tvx", runner=program)
            check(f"{os.path.basename(program)} has no module of test probes", (err, status),
                  ("runtime error: module 'std/test/lowering' not found\n", 1))

        out, err, status = run(root, "-Q", "empty-dir-does-not-exist")
        check("a missing path", (err.startswith("failed to stat empty-dir-does-not-exist: "), status), (True, 2))

        os.makedirs(os.path.join(root, "none"))
        check("a folder without tests", run(root, "none"), ("", "", 0))
        check("a folder without tests, -Q", run(root, "-Q", "none"), ("✅  total: 0 passed, 0 failed\n", "", 0))
        check("no path", run(root), ("", "usage: tevo-core-run-tests [options] <test-file-or-directory> [...]\n", 2))
        check("help wins", run(root, "-h")[2], 0)
        check("an option error", run(root, "--bogus", "t"), ("", "unsupported option: --bogus\n", 2))

        # The interpreter beside the runner refuses a bad debug level the
        # same way: a usage error, status 2, nothing run.
        for level in ("abc", "99999999999999999999", "-1"):
            out, err, status = run(root, f"-d={level}", "t", runner=INTERPRETER)
            check(f"tevo-core -d={level}", (err.splitlines()[0], status),
                  ("tevo-core: debug level must be a non-negative integer", 2))

        # A runner without an interpreter beside it refuses to run anything.
        lonely = os.path.join(root, "lonely")
        os.makedirs(lonely)
        # A link, not a copy of the sanitized program's hundred megabytes,
        # where both folders are on one file system: the runner knows
        # itself by the path it was started as.
        try:
            os.link(RUNNER, os.path.join(lonely, "tevo-core-run-tests"))
        except OSError:
            shutil.copy(RUNNER, os.path.join(lonely, "tevo-core-run-tests"))
        out, err, status = run(root, "none", runner=os.path.join(lonely, "tevo-core-run-tests"))
        check("no tevo-core next to the runner", (err, status),
              (f"could not locate tevo-core binary next to {lonely}/tevo-core-run-tests\n", 2))

    if failures:
        print("\n".join(failures))
        return 1
    print("run-tests program: all checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
