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

from ready_file import write_ready

HOST = "127.0.0.1"
PR_SET_PDEATHSIG = 1
SERVER_STOP_SECONDS = 20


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
            if os.geteuid() == 0:
                os.setgid(entry.pw_gid)
                os.initgroups(entry.pw_name, entry.pw_gid)
                os.setuid(entry.pw_uid)
            # The server goes when the peer does, however the peer ends. Set
            # after the change of user, which clears it.
            ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGTERM)
            if os.getppid() == 1:
                os._exit(1)
        return become

    def run(self, command, **options):
        return subprocess.run(command, preexec_fn=self.preexec(), check=True, stdin=subprocess.DEVNULL,
                              cwd="/", **options)


def wait_for(ready, server, what, timeout=60):
    deadline = time.monotonic() + timeout
    while not ready():
        if server.poll() is not None:
            sys.exit(f"{what} ended while starting (exit {server.returncode})")
        if time.monotonic() > deadline:
            sys.exit(f"{what} did not start in {timeout} s")
        time.sleep(0.1)


class ServerRun:
    """One server's life in a temporary data folder, used as

        with ServerRun(ready_file, "tevo-pg-", account, signal.SIGINT) as run:
            server = run.start([...])
            ...set-up...
            run.serve(fields)

    serve() writes the ready file and returns on SIGTERM. However the run
    ends (stopped, or a failed set-up), the server is stopped and the data
    folder removed. The folder's path is noted beside the ready file, so a
    run killed before it could clean up has its folder removed by the next.
    """

    def __init__(self, ready_file, prefix, account, stop_signal):
        self.ready_file = ready_file
        self.prefix = prefix
        self.account = account
        self.stop_signal = stop_signal
        self.note = ready_file + ".folder"
        self.server = None
        self.serving = False
        self.stopping = False

    def __enter__(self):
        self.remove_left_over()
        self.folder = tempfile.mkdtemp(prefix=self.prefix)
        with open(self.note, "w") as out:
            out.write(self.folder)
        self.account.own(self.folder)
        # The handler only notes the signal while serving (stopping the
        # server inside it could wait on itself); during set-up it ends the
        # set-up at once, and __exit__ cleans up.
        signal.signal(signal.SIGTERM, self.on_signal)
        signal.signal(signal.SIGINT, self.on_signal)
        return self

    def on_signal(self, *_):
        already = self.stopping
        self.stopping = True
        if not self.serving and not already:
            raise SystemExit("stopped while starting")

    def remove_left_over(self):
        try:
            with open(self.note) as noted:
                folder = noted.read().strip()
        except OSError:
            return
        if os.path.basename(folder).startswith(self.prefix) and os.path.dirname(folder) == tempfile.gettempdir():
            shutil.rmtree(folder, ignore_errors=True)
        os.unlink(self.note)

    def start(self, command):
        log = open(os.path.join(self.folder, "server.log"), "w")
        self.account.own(log.name)
        self.server = subprocess.Popen(command, preexec_fn=self.account.preexec(), stdin=subprocess.DEVNULL,
                                       stdout=log, stderr=subprocess.STDOUT, cwd="/")
        log.close()
        return self.server

    def serve(self, fields):
        self.serving = True
        write_ready(self.ready_file, fields)
        while not self.stopping and self.server.poll() is None:
            time.sleep(0.2)

    def __exit__(self, *_):
        self.serving = True  # a further signal only notes itself now
        self.stopping = True
        server = self.server
        if server is not None and server.poll() is None:
            server.send_signal(self.stop_signal)
            try:
                server.wait(timeout=SERVER_STOP_SECONDS)
            except subprocess.TimeoutExpired:
                server.kill()
                server.wait()
        shutil.rmtree(self.folder, ignore_errors=True)
        try:
            os.unlink(self.note)
        except OSError:
            pass
        return False
