"""What the two database peers share: the temporary data folder, the
account a server runs under, a free loopback port, the ready file, and
shutting the server down with the peer.

Both servers refuse to run as root; when the peer runs as root, the
server and its set-up programs run as the account their package made
(postgres, mysql), which then owns the data folder.
"""

import ctypes
import os
import pwd
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

HOST = "127.0.0.1"
PR_SET_PDEATHSIG = 1


def write_ready(path, fields):
    temporary = path + ".partial"
    with open(temporary, "w") as out:
        for key, value in fields.items():
            out.write(f"{key}={value}\n")
    os.rename(temporary, path)


def absent(ready_file, reason):
    write_ready(ready_file, {"absent": reason})
    sys.exit(0)


def free_port():
    """A port nothing listens on now; the server binds it a moment later."""
    with socket.socket() as probe:
        probe.bind((HOST, 0))
        return probe.getsockname()[1]


class ServerAccount:
    """The account the server runs as: the package's when we are root."""

    def __init__(self, name):
        self.entry = pwd.getpwnam(name) if os.geteuid() == 0 else pwd.getpwuid(os.geteuid())

    def own(self, path):
        if os.geteuid() == 0:
            os.chown(path, self.entry.pw_uid, self.entry.pw_gid)

    def preexec(self):
        entry = self.entry

        def become():
            # The server goes when the peer does, however the peer ends.
            ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGTERM)
            if os.geteuid() == 0:
                os.setgid(entry.pw_gid)
                os.initgroups(entry.pw_name, entry.pw_gid)
                os.setuid(entry.pw_uid)
        return become

    def run(self, command, **options):
        return subprocess.run(command, preexec_fn=self.preexec(), check=True, stdin=subprocess.DEVNULL,
                              cwd="/", **options)

    def start(self, command, log):
        return subprocess.Popen(command, preexec_fn=self.preexec(), stdin=subprocess.DEVNULL, stdout=log,
                                stderr=subprocess.STDOUT, cwd="/")


def data_folder(prefix, account):
    folder = tempfile.mkdtemp(prefix=prefix)
    account.own(folder)
    return folder


def wait_for(ready, server, what, timeout=60):
    deadline = time.monotonic() + timeout
    while not ready():
        if server.poll() is not None:
            sys.exit(f"{what} ended while starting (exit {server.returncode})")
        if time.monotonic() > deadline:
            sys.exit(f"{what} did not start in {timeout} s")
        time.sleep(0.1)


def serve_until_stopped(server, folder, stop_signal):
    """Waits for SIGTERM (or the server's end), then stops the server and
    removes its data. The handler only notes the signal: waiting for the
    server inside it could wait on itself."""
    stopping = []
    signal.signal(signal.SIGTERM, lambda *_: stopping.append(True))
    signal.signal(signal.SIGINT, lambda *_: stopping.append(True))
    while not stopping and server.poll() is None:
        time.sleep(0.2)
    if server.poll() is None:
        server.send_signal(stop_signal)
        try:
            server.wait(timeout=20)
        except subprocess.TimeoutExpired:
            server.kill()
            server.wait()
    shutil.rmtree(folder, ignore_errors=True)
