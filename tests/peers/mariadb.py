"""A MariaDB server for the tests, on 127.0.0.1 and a Unix socket in its
own temporary data folder.

Run by tests/peers/peers.py as `mariadb.py READY_FILE`. It makes a fresh
data folder, starts the server on a free port, creates a user with a
password (for TCP and for the socket) and a database it may use, and
writes the fields scripts connect with: host, port, socket (the socket's
path), user, password, database and dsn (a key=value connection string
for std/db). It stops the server and removes the folder on SIGTERM.
"""

import os
import shutil
import signal
import socket
import subprocess
import sys

from dbserver import HOST, ServerAccount, ServerRun, free_port, wait_for
from ready_file import absent

USER = "tevo_test"
PASSWORD = "my-secret-'quoted'"
DATABASE = "tevo_test"


def program(*names):
    for name in names:
        for folder in ("/usr/sbin", "/usr/bin"):
            path = os.path.join(folder, name)
            if os.access(path, os.X_OK):
                return path
        found = shutil.which(name)
        if found:
            return found
    return None


def main():
    ready_file = sys.argv[1]
    server_program = program("mariadbd", "mysqld")
    install = program("mariadb-install-db", "mysql_install_db")
    client = program("mariadb", "mysql")
    if not (server_program and install and client):
        absent(ready_file, "MariaDB server programs (mariadbd, mariadb-install-db) are not installed")
    account = ServerAccount("mysql")
    with ServerRun(ready_file, "tevo-my-", account, signal.SIGTERM) as run:
        folder = run.folder
        data = os.path.join(folder, "data")
        sock = os.path.join(folder, "server.sock")
        account.run([install, "--no-defaults", f"--datadir={data}", "--auth-root-authentication-method=normal",
                     "--skip-test-db", f"--user={account.entry.pw_name}"],
                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        port = free_port()
        server = run.start([server_program, "--no-defaults", f"--datadir={data}", f"--socket={sock}",
                            f"--port={port}", f"--bind-address={HOST}", f"--pid-file={folder}/server.pid",
                            "--skip-name-resolve", "--innodb-flush-log-at-trx-commit=0",
                            "--innodb-buffer-pool-size=32M", "--skip-log-bin",
                            # Low, so that a load of a few thousand rows that
                            # kept a statement per row would pass it.
                            "--max-prepared-stmt-count=2000"])

        def accepts():
            if not os.path.exists(sock):
                return False
            with socket.socket(socket.AF_UNIX) as probe:
                return probe.connect_ex(sock) == 0

        wait_for(accepts, server, "mariadbd")
        quoted = PASSWORD.replace("\\", "\\\\").replace("'", "\\'")
        statements = [f"create database {DATABASE}"]
        for where in ("%", "localhost"):
            statements += [f"create user '{USER}'@'{where}' identified by '{quoted}'",
                           f"grant all on {DATABASE}.* to '{USER}'@'{where}'"]
        subprocess.run([client, "--no-defaults", f"--socket={sock}", "-u", "root", "-e", "; ".join(statements)],
                       check=True, stdin=subprocess.DEVNULL)
        run.serve({
            "host": HOST, "port": port, "socket": sock, "user": USER, "password": PASSWORD, "database": DATABASE,
            "dsn": f"dbi:mysql:host={HOST};port={port};database={DATABASE};user={USER};password={PASSWORD}",
        })

if __name__ == "__main__":
    main()
