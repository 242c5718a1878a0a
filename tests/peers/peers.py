"""Starts and stops the test peers: servers on 127.0.0.1 that tests talk to.

    peers.py start ROOT NAME [ARGUMENT...]
    peers.py stop ROOT NAME

`start` runs tests/peers/NAME.py READY_FILE ARGUMENT... in a session of its
own and waits until the peer has written its address fields to
ROOT/peers/NAME.txt ("key=value" lines, e.g. host=127.0.0.1 and port=N).
From them it writes ROOT/peers/NAME.tvm, a module for scripts run with
-I ROOT:

    from peers/NAME import NAME;   // a Dict: NAME{host}, NAME{port}, ...

A peer whose program is missing writes the single field `absent` with the
reason instead, and tests skip with that reason. `stop` ends the peer it
started (by the process id it recorded) and removes its files; the log
ROOT/peers/NAME.log stays for a look after a failure.
"""

import os
import signal
import subprocess
import sys
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
START_TIMEOUT = 90  # a database server makes its data folder first
STOP_TIMEOUT = 30  # a database server stops within 20 s, then removes its data


def files(root, name):
    folder = Path(root) / "peers"
    return {
        "folder": folder,
        "fields": folder / f"{name}.txt",
        "module": folder / f"{name}.tvm",
        "pid": folder / f"{name}.pid",
        "log": folder / f"{name}.log",
    }


def read_fields(path):
    fields = {}
    for line in path.read_text().splitlines():
        key, _, value = line.partition("=")
        fields[key] = value
    return fields


def tevo_literal(value):
    if value.isdigit():
        return value
    return '"' + value.replace("\\", "\\\\").replace('"', '\\"') + '"'


def write_module(paths, name, fields):
    entries = ", ".join(f"{key}: {tevo_literal(value)}" for key, value in fields.items())
    paths["module"].write_text(
        f"// The {name} peer of this test run (tests/peers/peers.py).\n"
        f"const {name} := {{{entries}}};\n")


def is_our_peer(pid, name):
    """The recorded process is still the peer (its id may have been reused)."""
    try:
        command = Path(f"/proc/{pid}/cmdline").read_bytes().split(b"\0")
    except OSError:
        return False
    return any(part.endswith(f"{name}.py".encode()) for part in command)


def stop(root, name):
    paths = files(root, name)
    if paths["pid"].exists():
        pid = int(paths["pid"].read_text())
        if is_our_peer(pid, name):
            os.kill(pid, signal.SIGTERM)
            deadline = time.monotonic() + STOP_TIMEOUT
            while is_our_peer(pid, name) and time.monotonic() < deadline:
                time.sleep(0.05)
            if is_our_peer(pid, name):
                os.kill(pid, signal.SIGKILL)
    for key in ("pid", "fields", "module"):
        paths[key].unlink(missing_ok=True)
    return 0


def start(root, name, arguments):
    stop(root, name)  # one left by an interrupted run
    paths = files(root, name)
    paths["folder"].mkdir(parents=True, exist_ok=True)
    with open(paths["log"], "w") as log:
        # -B: a peer's shared helpers leave no bytecode in the source tree.
        peer = subprocess.Popen(
            [sys.executable, "-B", str(HERE / f"{name}.py"), str(paths["fields"]), *arguments],
            stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT, start_new_session=True)
    paths["pid"].write_text(str(peer.pid))
    deadline = time.monotonic() + START_TIMEOUT
    while not paths["fields"].exists():
        ended = peer.poll() is not None
        if (ended and not paths["fields"].exists()) or time.monotonic() > deadline:
            print(f"peer {name} did not start; its log:\n{paths['log'].read_text()}", file=sys.stderr)
            stop(root, name)
            return 1
        time.sleep(0.05)
    fields = read_fields(paths["fields"])
    write_module(paths, name, fields)
    print(f"peer {name}: " + ", ".join(f"{k}={v}" for k, v in fields.items()))
    return 0


def main():
    if len(sys.argv) < 4 or sys.argv[1] not in ("start", "stop"):
        sys.exit(__doc__)
    command, root, name = sys.argv[1:4]
    if command == "start":
        return start(root, name, sys.argv[4:])
    return stop(root, name)


if __name__ == "__main__":
    sys.exit(main())
