#!/usr/bin/env python3
"""The three programs started with standard descriptors closed: each closed
one is /dev/null from the start, so nothing the program opens takes its
number. Seen from outside while each program is held up writing into a
full pipe on the one stream left open, and in what a script then sees:
its standard input at its end, and its printed text sent nowhere, not to
the connection that would otherwise have taken descriptor 1."""

import os
import select
import socket
import subprocess
import sys
import tempfile

TEVO_CORE, PARSE_FILES, RUNNER = (os.path.abspath(path) for path in sys.argv[1:4])

# More than a pipe holds (64 KiB), so a program writing it waits for the
# reader: it is still running when its descriptors are looked at.
CHATTY = '''from std/io import STDERR;
say "1..1";
let line := "#";
for (i in 1 ... 10) { line := line _ line; }
for (i in 1 ... 128) { STREAM; }
say "ok 1";
'''

failures = []


def check(what, got, want):
    if got != want:
        failures.append(f"{what}:\n  got:  {got!r}\n  want: {want!r}")


def closing(descriptors):
    """A preexec function closing the given standard descriptors."""
    def close():
        for fd in descriptors:
            os.close(fd)
    return close


def descriptors_while_writing(command, kept):
    """Starts the command with the standard descriptors other than `kept`
    closed and `kept` a pipe, reads until output arrives, and gives where
    the closed ones lead then, and the exit status once the output is read."""
    others = [fd for fd in (0, 1, 2) if fd != kept]
    reading, writing = os.pipe()
    streams = {"stdout" if kept == 1 else "stderr": writing}
    child = subprocess.Popen(command, preexec_fn=closing(others), **streams)
    os.close(writing)
    select.select([reading], [], [], 60)
    targets = []
    for fd in others:
        try:
            targets.append(os.readlink(f"/proc/{child.pid}/fd/{fd}"))
        except OSError:
            targets.append("closed")
    while os.read(reading, 65536):
        pass
    os.close(reading)
    return targets, child.wait(timeout=120)


with tempfile.TemporaryDirectory() as root:
    chatty = {}
    for fd, stream in ((1, "say line"), (2, 'STDERR.print(line _ "\\n")')):
        chatty[fd] = os.path.join(root, f"chatty{fd}.tvx")
        with open(chatty[fd], "w") as file:
            file.write(CHATTY.replace("STREAM", stream))
    # tevo-core-parse-files writes one line per file, on standard output only.
    parsed = os.path.join(root, "parsed")
    os.mkdir(parsed)
    for number in range(1000):
        with open(os.path.join(parsed, f"{number:04}-{'x' * 120}.tvx"), "w") as file:
            file.write("let x := 1;\n")

    runs = [("tevo-core", [TEVO_CORE, chatty[1]], 1), ("tevo-core", [TEVO_CORE, chatty[2]], 2),
            ("tevo-core-run-tests", [RUNNER, chatty[1]], 1), ("tevo-core-run-tests", [RUNNER, chatty[2]], 2),
            ("tevo-core-parse-files", [PARSE_FILES, parsed], 1)]
    for program, command, kept in runs:
        targets, status = descriptors_while_writing(command, kept)
        closed = [fd for fd in (0, 1, 2) if fd != kept]
        check(f"{program} started without descriptors {closed}: where they lead, and its status",
              (targets, status), (["/dev/null", "/dev/null"], 0))

    # Standard input closed: a read finds the end of the input.
    reader = os.path.join(root, "reader.tvx")
    with open(reader, "w") as file:
        file.write('from std/io import STDIN;\nsay typeof STDIN.next_line();\n')
    run = subprocess.run([TEVO_CORE, reader], preexec_fn=closing([0]), capture_output=True, text=True)
    check("a script reading a closed standard input", (run.stdout, run.stderr, run.returncode), ("Null\n", "", 0))

    # Standard input and output closed: the script's connection is not
    # where its printed text goes.
    talker = os.path.join(root, "talker.tvx")
    with open(talker, "w") as file:
        file.write('from std/io/socks import connect_tcp;\n'
                   'function __main__(args) {\n'
                   '    let peer := connect_tcp("127.0.0.1", 0 + args[0]);\n'
                   '    say "printed";\n'
                   '    peer.write("written\\n");\n'
                   '    peer.close();\n'
                   '}\n')
    with socket.create_server(("127.0.0.1", 0)) as server:
        server.settimeout(60)
        run = subprocess.Popen([TEVO_CORE, talker, str(server.getsockname()[1])], preexec_fn=closing([0, 1]),
                               stderr=subprocess.PIPE, text=True)
        connection, _ = server.accept()
        received = b""
        with connection:
            connection.settimeout(60)
            while chunk := connection.recv(4096):
                received += chunk
        error = run.stderr.read()
        check("what the peer of a script without standard input and output receives, and the script's status",
              (received, error, run.wait(timeout=60)), (b"written\n", "", 0))

if failures:
    print("\n".join(failures))
    sys.exit(1)
