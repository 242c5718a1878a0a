#!/usr/bin/env python3
"""No program of the build links GTK, GLib, GIO or GObject: they are opened
at run time, so a system without them starts and runs scripts as usual.
Checks every shared library each program needs, directly or through
another, as the dynamic loader resolves them: the program's own loader,
told to list them (what ldd does, without the shell script around it that
took most of the time).

    check_no_toolkit_link.py PROGRAM...
"""

import os
import re
import subprocess
import sys

TOOLKIT = re.compile(r"lib(gtk-4|gdk|glib-2\.0|gio-2\.0|gobject-2\.0|gmodule-2\.0|gthread-2\.0)\b")


def main():
    failures = []
    listing = dict(os.environ, LD_TRACE_LOADED_OBJECTS="1")
    for program in sys.argv[1:]:
        listed = subprocess.run([program], capture_output=True, text=True, env=listing, stdin=subprocess.DEVNULL)
        if listed.returncode != 0 or not listed.stdout:
            failures.append(f"{program}: the loader did not list its libraries: {listed.stderr.strip()}")
            continue
        linked = [line.split()[0] for line in listed.stdout.splitlines() if TOOLKIT.search(line)]
        if linked:
            failures.append(f"{program} links {', '.join(linked)}")
    for failure in failures:
        print(f"not ok - {failure}")
    print(f"{len(sys.argv) - 1 - len(failures)} passed, {len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
