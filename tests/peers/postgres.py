"""A PostgreSQL server for the tests, on 127.0.0.1 and a Unix socket in
its own temporary data folder, with password (scram-sha-256) logins only.

Run by tests/peers/peers.py as `postgres.py READY_FILE`. It makes a fresh
cluster, starts the server on a free port, creates a login role with a
password and a database it owns, and writes the fields scripts connect
with: host, port, socket (the socket's folder), user, password, database
and dsn (a key=value connection string for std/db). It stops the server
and removes the cluster on SIGTERM.
"""

import glob
import os
import signal
import subprocess
import sys

from dbserver import HOST, ServerAccount, ServerRun, free_port, wait_for
from ready_file import absent

USER = "tevo_test"
PASSWORD = "pg-secret-'quoted'"
DATABASE = "tevo_test"
ADMIN = "tevo_admin"


def program_folder():
    """Debian keeps the server programs off PATH, in one folder a version."""
    folders = sorted(glob.glob("/usr/lib/postgresql/*/bin"), key=lambda f: int(f.split("/")[-2]))
    for folder in reversed(folders):
        if os.access(os.path.join(folder, "initdb"), os.X_OK):
            return folder
    return None


def main():
    ready_file = sys.argv[1]
    programs = program_folder()
    if programs is None:
        absent(ready_file, "PostgreSQL server programs (initdb, postgres) are not installed")
    account = ServerAccount("postgres")
    with ServerRun(ready_file, "tevo-pg-", account, signal.SIGINT) as run:
        folder = run.folder
        data = os.path.join(folder, "data")
        admin_password = os.path.join(folder, "admin-password")
        with open(admin_password, "w") as out:
            out.write("admin-secret\n")
        account.own(admin_password)
        account.run([os.path.join(programs, "initdb"), "-D", data, "-U", ADMIN, "--pwfile", admin_password,
                     "--auth=scram-sha-256", "-E", "UTF8", "--locale=C"], stdout=subprocess.DEVNULL)
        port = free_port()
        server = run.start([os.path.join(programs, "postgres"), "-D", data, "-k", folder, "-h", HOST,
                            "-p", str(port), "-c", "fsync=off", "-c", "full_page_writes=off",
                            "-c", "synchronous_commit=off"])
        environment = dict(os.environ, PGPASSWORD="admin-secret")
        psql = [os.path.join(programs, "psql"), "-X", "-q", "-v", "ON_ERROR_STOP=1", "-h", HOST, "-p", str(port),
                "-U", ADMIN]

        def accepts():
            return subprocess.run([os.path.join(programs, "pg_isready"), "-q", "-h", HOST, "-p", str(port)],
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0

        wait_for(accepts, server, "postgres")
        quoted_password = PASSWORD.replace("'", "''")
        subprocess.run(psql + ["-d", "postgres", "-c", f"create role {USER} login password '{quoted_password}'",
                               "-c", f"create database {DATABASE} owner {USER}"],
                       env=environment, check=True, stdin=subprocess.DEVNULL)
        subprocess.run(psql + ["-d", DATABASE, "-c", "create extension if not exists citext"],
                       env=environment, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        run.serve({
            "host": HOST, "port": port, "socket": folder, "user": USER, "password": PASSWORD,
            "database": DATABASE,
            "dsn": f"dbi:Pg:host={HOST};port={port};dbname={DATABASE};user={USER};password={PASSWORD}",
        })

if __name__ == "__main__":
    main()
