"""A scripted SMTP server for the tests, on 127.0.0.1 only.

Run by tests/peers/peers.py as `smtp.py READY_FILE`. Each scenario below
has a listener of its own on a port the system chose, so that a client picks
the server's behaviour by the port it connects to. The address fields
written to READY_FILE: `host`, `port` (the `plain` scenario), `<name>_port`
for every scenario, `closed_port` (bound, never listening: connecting there
is refused), `ca_file` (the authority that signed the certificate of the
TLS scenarios; `self_signed` uses a certificate of its own) and
`transcripts`, a folder with one file per scenario holding, byte for byte,
what the latest client of that scenario sent (decrypted, with "[tls]\\r\\n"
where TLS began). Each line is recorded before it is answered, so a client
that has its answer finds its line in the file. Certificates are made with
the openssl program at start.

Replies: RCPT for an address holding "refuse" gets 550, "later" 451,
"forward" 251; a message holding the header line "X-Refuse: yes" gets 554
after its data; an AUTH with the password "wrong" fails (535; XOAUTH2
answers with an error challenge, 334). It stops on SIGTERM.
"""

import base64
import os
import shutil
import signal
import socket
import subprocess
import sys
import threading
from pathlib import Path

from ready_file import absent, write_ready

HOST = "127.0.0.1"
AUTH_ALL = "AUTH PLAIN LOGIN XOAUTH2"


class Scenario:
    def __init__(self, name, greeting=("220 peer.test ESMTP",), extensions=(AUTH_ALL, "SMTPUTF8", "8BITMIME"),
                 ehlo_code=None, starttls=False, implicit_tls=False, certificate="server", silent=False,
                 close_after_greeting=False):
        self.name = name
        self.greeting = list(greeting)
        self.extensions = list(extensions)
        self.ehlo_code = ehlo_code
        self.starttls = starttls
        self.implicit_tls = implicit_tls
        self.certificate = certificate
        self.silent = silent
        self.close_after_greeting = close_after_greeting


SCENARIOS = [
    Scenario("plain", greeting=("220-peer.test ESMTP scripted", "220 ready")),
    Scenario("login_only", extensions=("AUTH LOGIN",)),
    Scenario("cram_only", extensions=("AUTH CRAM-MD5",)),
    Scenario("bare", extensions=()),
    Scenario("helo_only", ehlo_code="502 5.5.1 command not recognized"),
    Scenario("ehlo_closing", ehlo_code="421 4.3.2 shutting down"),
    Scenario("starttls", starttls=True),
    Scenario("tls", implicit_tls=True, starttls=True),
    Scenario("self_signed", implicit_tls=True, certificate="self"),
    Scenario("closing", close_after_greeting=True),
    Scenario("silent", silent=True),
    Scenario("long_line", greeting=("220 " + "x" * 9000,)),
    Scenario("many_lines", greeting=tuple(["220-line"] * 1000 + ["220 end"])),
    Scenario("garbage", greeting=("hello",)),
]


def openssl(*arguments, cwd):
    subprocess.run(["openssl", *arguments], cwd=cwd, check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)


def make_certificates(folder):
    """An authority, a server certificate it signed and a self-signed one,
    each for localhost and 127.0.0.1."""
    names = "subjectAltName=DNS:localhost,IP:127.0.0.1"
    key = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]
    openssl("req", "-x509", *key, "-keyout", "ca.key", "-out", "ca.pem", "-days", "2",
            "-subj", "/CN=Tevo test authority", "-addext", "basicConstraints=critical,CA:TRUE",
            "-addext", "keyUsage=critical,keyCertSign,cRLSign", cwd=folder)
    openssl("req", *key, "-keyout", "server.key", "-out", "server.csr", "-subj", "/CN=localhost", cwd=folder)
    (folder / "server.ext").write_text(names + "\n")
    openssl("x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
            "-out", "server.pem", "-days", "2", "-extfile", "server.ext", cwd=folder)
    openssl("req", "-x509", *key, "-keyout", "self.key", "-out", "self.pem", "-days", "2",
            "-subj", "/CN=localhost", "-addext", names, cwd=folder)


class Session:
    def __init__(self, connection, scenario, contexts, transcript):
        self.socket = connection
        self.scenario = scenario
        self.contexts = contexts
        self.transcript = open(transcript, "wb")
        self.pending = b""
        self.encrypted = False

    def record(self, data):
        self.transcript.write(data)
        self.transcript.flush()

    def reply(self, *lines):
        self.socket.sendall("".join(line + "\r\n" for line in lines).encode())

    def read_line(self):
        while b"\n" not in self.pending:
            chunk = self.socket.recv(4096)
            if not chunk:
                return None
            self.pending += chunk
        line, _, self.pending = self.pending.partition(b"\n")
        line += b"\n"
        self.record(line)
        return line

    def drain(self):
        while self.socket.recv(4096):
            pass

    def start_tls(self):
        self.socket = self.contexts[self.scenario.certificate].wrap_socket(self.socket, server_side=True)
        self.encrypted = True
        self.record(b"[tls]\r\n")

    def hello_lines(self):
        offered = list(self.scenario.extensions)
        # The implicit-TLS scenario offers it too, which a client must refuse.
        if self.scenario.starttls and (self.scenario.implicit_tls or not self.encrypted):
            offered.insert(0, "STARTTLS")
        lines = ["peer.test greets localhost"] + offered
        return [("250-" if i < len(lines) - 1 else "250 ") + text for i, text in enumerate(lines)]

    def credentials_accepted(self, password):
        return password != b"wrong"

    def authenticate(self, words):
        mechanism = words[1].upper() if len(words) > 1 else ""
        if mechanism == "PLAIN":
            parts = base64.b64decode(words[2]).split(b"\0") if len(words) > 2 else [b""]
            return self.reply("235 2.7.0 accepted" if self.credentials_accepted(parts[-1])
                              else "535 5.7.8 authentication failed")
        if mechanism == "LOGIN":
            self.reply("334 VXNlcm5hbWU6")
            if self.read_line() is None:
                return
            self.reply("334 UGFzc3dvcmQ6")
            password = self.read_line()
            if password is None:
                return
            return self.reply("235 2.7.0 accepted" if self.credentials_accepted(base64.b64decode(password.strip()))
                              else "535 5.7.8 authentication failed")
        if mechanism == "XOAUTH2":
            token = base64.b64decode(words[2]) if len(words) > 2 else b""
            if b"auth=Bearer wrong\x01" in token:
                return self.reply("334 eyJzdGF0dXMiOiI0MDEifQ==")
            return self.reply("235 2.7.0 accepted")
        self.reply("504 5.5.4 mechanism not supported")

    def receive_data(self):
        data = b""
        while True:
            line = self.read_line()
            if line is None:
                return None
            if line == b".\r\n":
                return data
            data += line

    def run(self):
        scenario = self.scenario
        if scenario.implicit_tls:
            self.start_tls()
        if scenario.silent:
            return self.drain()
        self.reply(*scenario.greeting)
        if scenario.close_after_greeting:
            self.socket.shutdown(socket.SHUT_WR)
            return self.drain()
        while True:
            line = self.read_line()
            if line is None:
                return
            words = line.decode("latin-1").split()
            verb = words[0].upper() if words else ""
            if verb == "EHLO":
                if scenario.ehlo_code:
                    self.reply(scenario.ehlo_code)
                    if scenario.ehlo_code.startswith("421"):
                        return self.drain()
                else:
                    self.reply(*self.hello_lines())
            elif verb == "HELO":
                self.reply("250 peer.test")
            elif verb == "STARTTLS" and scenario.starttls:
                self.reply("220 2.0.0 ready to start TLS")
                if self.encrypted:
                    return self.drain()
                self.start_tls()
            elif verb == "AUTH":
                self.authenticate(words)
            elif verb == "MAIL":
                self.reply("250 2.1.0 sender ok")
            elif verb == "RCPT":
                address = line.decode("latin-1")
                if "refuse" in address:
                    self.reply("550 5.1.1 no such user")
                elif "later" in address:
                    self.reply("451 4.3.0 try again later")
                elif "forward" in address:
                    self.reply("251 2.1.5 will forward")
                else:
                    self.reply("250 2.1.5 recipient ok")
            elif verb == "DATA":
                self.reply("354 end data with <CR><LF>.<CR><LF>")
                data = self.receive_data()
                if data is None:
                    return
                if b"\r\nX-Refuse: yes\r\n" in b"\r\n" + data:
                    self.reply("554 5.6.0 message refused")
                else:
                    self.reply("250-2.0.0 queued", "250 as 4711")
            elif verb == "QUIT":
                self.reply("221 2.0.0 bye")
                return
            else:
                self.reply("500 5.5.2 unknown command")


def serve(listener, scenario, contexts, transcripts):
    while True:
        connection, _ = listener.accept()
        connection.settimeout(60)
        session = Session(connection, scenario, contexts, transcripts / scenario.name)

        def run(session=session):
            try:
                session.run()
            except (OSError, ValueError) as error:
                print(f"{scenario.name}: {error}", flush=True)
            finally:
                session.transcript.close()
                session.socket.close()

        threading.Thread(target=run, daemon=True).start()


def main():
    ready_file = sys.argv[1]
    try:
        import ssl
    except ImportError:
        absent(ready_file, "python3 has no ssl module")
    if shutil.which("openssl") is None:
        absent(ready_file, "the openssl program is missing")
    files = Path(ready_file).resolve().parent / "smtp-files"
    shutil.rmtree(files, ignore_errors=True)
    transcripts = files / "transcripts"
    transcripts.mkdir(parents=True)
    make_certificates(files)
    contexts = {}
    for name in ("server", "self"):
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(str(files / f"{name}.pem"), str(files / f"{name}.key"))
        contexts[name] = context

    fields = {"host": HOST}
    for scenario in SCENARIOS:
        listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        listener.bind((HOST, 0))
        listener.listen(16)
        port = listener.getsockname()[1]
        if scenario.name == "plain":
            fields["port"] = port
        fields[f"{scenario.name}_port"] = port
        threading.Thread(target=serve, args=(listener, scenario, contexts, transcripts), daemon=True).start()
    closed = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    closed.bind((HOST, 0))
    fields["closed_port"] = closed.getsockname()[1]
    fields["ca_file"] = files / "ca.pem"
    fields["transcripts"] = transcripts

    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    write_ready(ready_file, fields)
    threading.Event().wait()


if __name__ == "__main__":
    main()
