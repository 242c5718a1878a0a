#!/usr/bin/env python3
"""A chatty script's printed output is streamed, never kept: tevo-core, the
runner's child for one script and the runner itself (which echoes what its
child prints) each print 16 MiB, and the peak memory of none may grow by
anything near that over a script that prints nothing."""

import os
import subprocess
import sys
import tempfile

TEVO_CORE = os.path.abspath(sys.argv[1])
RUNNER = os.path.abspath(sys.argv[2])

QUIET = 'say "1..1"; say "ok 1";\n'
CHATTY = '''say "1..1";
let line := "#";
for (i in 1 ... 18) { line := line _ line; }
for (i in 1 ... 64) { say line; }
say "ok 1";
'''
# Half the 16 MiB printed (64 lines of 256 KiB), so a program that keeps
# its output shows well before the end; well above what the run itself
# takes (under a megabyte, a line included).
ALLOWED_GROWTH_KIB = 8 * 1024

failures = []


# Under the address sanitizer freed memory is held back for a while (256
# MiB by default), which would count every printed line as kept; and the
# leak check at exit peaks some 20 MiB above a quiet run, which would hide
# output kept until then (every other test checks for leaks).
ENVIRONMENT = dict(os.environ)
ENVIRONMENT["ASAN_OPTIONS"] = ":".join(
    option for option in (os.environ.get("ASAN_OPTIONS", ""), "quarantine_size_mb=0", "detect_leaks=0") if option)


def peak_kib(command):
    """Runs the command with its output thrown away; its exit status and
    its peak resident memory."""
    with open(os.devnull, "wb") as sink:
        child = subprocess.Popen(command, stdout=sink, stderr=sink, stdin=subprocess.DEVNULL,
                                 env=ENVIRONMENT)
        _, status, usage = os.wait4(child.pid, 0)
    return os.waitstatus_to_exitcode(status), usage.ru_maxrss


with tempfile.TemporaryDirectory() as root:
    scripts = {}
    for name, text in (("quiet", QUIET), ("chatty", CHATTY)):
        scripts[name] = os.path.join(root, name + ".tvx")
        with open(scripts[name], "w") as file:
            file.write(text)
    programs = (("tevo-core", [TEVO_CORE]), ("runner child", [RUNNER, "--__tevo-core-run-one"]),
                ("runner", [RUNNER]))
    for program, prefix in programs:
        quiet_status, quiet_peak = peak_kib(prefix + [scripts["quiet"]])
        chatty_status, chatty_peak = peak_kib(prefix + [scripts["chatty"]])
        if quiet_status != 0 or chatty_status != 0:
            failures.append(f"{program}: exit statuses {quiet_status} and {chatty_status}, expected 0")
        elif chatty_peak - quiet_peak > ALLOWED_GROWTH_KIB:
            failures.append(f"{program}: printing 16 MiB took {chatty_peak - quiet_peak} KiB more memory")

for failure in failures:
    print(failure)
sys.exit(1 if failures else 0)
