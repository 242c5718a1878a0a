#!/usr/bin/env python3
"""Scripts that run out of memory end with "out of memory" on standard error
and the status of any other uncaught runtime error, never silently: a text
doubled forty times, an Array grown without end, a 2 GiB file read whole,
and a 2 GiB script file, which runs out before any evaluation. The release
program runs under a 1 GiB address-space limit. The address sanitizer
cannot start under one (it reserves terabytes for its shadow memory) and
its allocator reports exhaustion itself: a sanitized program runs with
that allocator's own limit of a quarter gigabyte for one allocation."""

import os
import resource
import subprocess
import sys
import tempfile

TEVO_CORE = os.path.abspath(sys.argv[1])

SCRIPTS = {
    "a text doubled forty times": 'let t := "x";\nfor (i in 1 ... 40) { t := t _ t; }\nsay t.length();\n',
    "an Array grown without end": "let a := [];\nwhile (true) { a.push(a.length()); }\n",
    "a 2 GiB file read whole": 'from std/io import Path;\n'
                               'function __main__(args) { say new Path(args[0]).slurp().length(); }\n',
    "a 2 GiB script file": None,  # the big file itself
}

sanitized = b"libasan" in subprocess.run(["ldd", TEVO_CORE], capture_output=True).stdout
environment = dict(os.environ)
if sanitized:
    environment["ASAN_OPTIONS"] = ":".join(
        option for option in (os.environ.get("ASAN_OPTIONS", ""), "max_allocation_size_mb=256",
                              "allocator_may_return_null=1") if option)


def limit_address_space():
    if not sanitized:
        resource.setrlimit(resource.RLIMIT_AS, (1 << 30, 1 << 30))


failures = []
with tempfile.TemporaryDirectory() as root:
    big = os.path.join(root, "big")
    with open(big, "wb") as file:
        file.truncate(2 << 30)  # sparse: no disk space taken
    for what, text in SCRIPTS.items():
        script = os.path.join(root, "script.tvx")
        with open(script, "w") as file:
            file.write(text or "")
        run = subprocess.run([TEVO_CORE, script if text else big, big], preexec_fn=limit_address_space,
                             env=environment, capture_output=True, text=True, timeout=300)
        if run.returncode != 1 or "out of memory" not in run.stderr:
            failures.append(f"{what}: status {run.returncode}, standard error {run.stderr[-2000:]!r}")

if failures:
    print("\n".join(failures))
    sys.exit(1)
