"""A scripted HTTP and HTTPS server for the tests, on 127.0.0.1 only.

Run by tests/peers/peers.py as `http.py READY_FILE`. Fields written to
READY_FILE: `host`, `port` (plain HTTP), `https_port` (TLS with a
certificate for localhost and 127.0.0.1 signed by the peer's own
authority), `mtls_port` (the same, asking for a client certificate signed
by that authority), `tls12_port` (TLS 1.2 at most), `silent_port` (accepts
and never answers), `closed_port` (bound, never listening: connecting is
refused), and the PEM files of `dir`: ca.pem, client.pem and client.key (a
client certificate the authority signed), client.enc.key (its key
encrypted with the pass phrase "secret"), other.key (a key of no
certificate), ca.der.

Paths, on every listener:
  /echo...            the request as JSON: method, path, query (raw), headers
                      (names in lower case), body, client (the subject of a
                      client certificate, or "")
  /status/N           answers N
  /sequence/NAME/A,B  the Nth call of NAME answers the Nth code (the last
                      repeats); "drop" closes the connection unanswered;
                      /hits/NAME tells how many calls NAME had, /fresh
                      gives a number never given before (for new names)
  /redirect/N         N redirects (302) in a row, then the echo
  /to?url=U&code=C    one redirect (C, default 302) to U
  /cookies            two set-cookie headers
  /odd                header values that are not printable ASCII, a body
                      that is not UTF-8
  /slow?ms=N          answers after N ms; /stats tells how many requests
                      were ever held at once (/stats/reset starts again)
  /silent             never answers
  /cut                promises 100 bytes, sends 10 and closes
  /stall              promises 100 bytes, sends 5 and waits
  /lengths?value=V... one Content-Length field per value, as given, then
                      "hello" and the close (&status=N answers N)
  /text?body=T        answers T
It stops on SIGTERM.
"""

import json
import shutil
import signal
import socket
import ssl
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path
from urllib.parse import parse_qs, urlsplit

# This file's own folder leaves the search path while the standard library's
# http package is imported, since this file has its name.
PEERS = sys.path.pop(0)
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer  # noqa: E402

sys.path.insert(0, PEERS)
from ready_file import absent, write_ready  # noqa: E402

HOST = "127.0.0.1"
NEVER = 20  # seconds a silent answer waits, longer than any test timeout


class Counters:
    def __init__(self):
        self.lock = threading.Lock()
        self.sequences = {}
        self.in_flight = 0
        self.max_in_flight = 0

    def next_of(self, name):
        with self.lock:
            self.sequences[name] = self.sequences.get(name, 0) + 1
            return self.sequences[name]

    def hits(self, name):
        with self.lock:
            return self.sequences.get(name, 0)

    def enter(self):
        with self.lock:
            self.in_flight += 1
            self.max_in_flight = max(self.max_in_flight, self.in_flight)

    def leave(self):
        with self.lock:
            self.in_flight -= 1


COUNTERS = Counters()


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, format, *args):
        sys.stdout.write("%s %s\n" % (self.address_string(), format % args))
        sys.stdout.flush()

    def answer(self, code, body=b"", headers=(), content_type="text/plain"):
        if isinstance(body, str):
            body = body.encode()
        self.send_response(code)
        self.send_header("Content-Type", content_type)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def raw_headers(self, code, extra, length):
        self.wfile.write(f"HTTP/1.1 {code} X\r\n".encode() + extra +
                         f"Content-Length: {length}\r\n\r\n".encode())
        self.wfile.flush()

    def send_and_close(self, data):
        self.wfile.write(data)
        self.wfile.flush()
        self.close_connection = True
        self.connection.shutdown(socket.SHUT_RDWR)

    def request_body(self):
        length = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(length) if length else b""

    def client_subject(self):
        getter = getattr(self.connection, "getpeercert", None)
        certificate = getter() if getter else None
        if not certificate:
            return ""
        return ",".join(f"{k}={v}" for part in certificate.get("subject", ()) for k, v in part)

    def echo(self, body):
        parts = urlsplit(self.path)
        headers = {}
        for name, value in self.headers.items():
            headers[name.lower()] = value
        self.answer(200, json.dumps({
            "method": self.command, "path": parts.path, "query": parts.query, "headers": headers,
            "body": body.decode("utf-8", "replace"), "client": self.client_subject(),
        }, sort_keys=True), content_type="application/json")

    def handle_any(self):
        body = self.request_body()
        parts = urlsplit(self.path)
        query = {k: v[-1] for k, v in parse_qs(parts.query, keep_blank_values=True).items()}
        words = parts.path.strip("/").split("/")
        head = words[0]
        if head == "echo":
            return self.echo(body)
        if head == "status":
            return self.answer(int(words[1]), f"status {words[1]}")
        if head == "sequence":
            codes = words[2].split(",")
            n = COUNTERS.next_of(words[1])
            code = codes[min(n, len(codes)) - 1]
            if code == "drop":
                self.close_connection = True
                self.connection.shutdown(socket.SHUT_RDWR)
                return
            return self.answer(int(code), f"call {n}: {code}")
        if head == "fresh":
            return self.answer(200, str(COUNTERS.next_of("/fresh")))
        if head == "hits":
            return self.answer(200, str(COUNTERS.hits(words[1])))
        if head == "redirect":
            left = int(words[1])
            if left == 0:
                return self.echo(body)
            return self.answer(302, "", headers=[("Location", f"/redirect/{left - 1}")])
        if head == "to":
            code = int(query.get("code", "302"))
            return self.answer(code, "", headers=[("Location", query["url"]),
                                                  ("Set-Cookie", "hop=1")])
        if head == "cookies":
            return self.answer(200, "cookies", headers=[("Set-Cookie", "a=1; Path=/"),
                                                        ("Set-Cookie", "b=2; Path=/")])
        if head == "odd":
            self.send_response(200)
            self.send_header("X-Latin", "caf\u00e9")
            self.send_header("X-Tab", "a\tb")
            self.send_header("X-Plain", "plain")
            body = b"ok \xff\xfe end \xc3\xa9"
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            return self.wfile.write(body)
        if head == "slow":
            COUNTERS.enter()
            try:
                time.sleep(int(query.get("ms", "200")) / 1000)
            finally:
                COUNTERS.leave()
            return self.answer(200, "slow")
        if head == "stats":
            if len(words) > 1 and words[1] == "reset":
                with COUNTERS.lock:
                    COUNTERS.max_in_flight = 0
            return self.answer(200, json.dumps({"max_in_flight": COUNTERS.max_in_flight}),
                               content_type="application/json")
        if head == "silent":
            time.sleep(NEVER)
            self.close_connection = True
            return
        if head == "cut":
            self.raw_headers(200, b"Set-Cookie: cut=1\r\n", 100)
            return self.send_and_close(b"0123456789")
        if head == "stall":
            self.raw_headers(200, b"", 100)
            self.wfile.write(b"01234")
            self.wfile.flush()
            time.sleep(NEVER)
            self.close_connection = True
            return
        if head == "lengths":
            values = parse_qs(parts.query, keep_blank_values=True).get("value", [""])
            extra = "".join(f"Content-Length: {value}\r\n" for value in values[:-1]).encode()
            self.raw_headers(int(query.get("status", "200")), extra, values[-1])
            return self.send_and_close(b"hello")
        if head == "text":
            return self.answer(200, query.get("body", ""))
        return self.answer(404, "no such path")

    do_GET = do_POST = do_PUT = do_PATCH = do_DELETE = do_OPTIONS = do_HEAD = handle_any

    def handle_one_request(self):
        try:
            super().handle_one_request()
        except (ConnectionError, ssl.SSLError, OSError):
            self.close_connection = True


class Server(ThreadingHTTPServer):
    daemon_threads = True
    request_queue_size = 64

    def __init__(self, context=None):
        super().__init__((HOST, 0), Handler)
        self.context = context

    def finish_request(self, connection, address):
        # The handshake runs in the request's own thread: done where the
        # listener accepts, one slow handshake held up every other client
        # (tests at four settings share this peer).
        if not self.context:
            return super().finish_request(connection, address)
        connection.settimeout(5)
        try:
            secured = self.context.wrap_socket(connection, server_side=True)
        except (ssl.SSLError, OSError):
            connection.close()
            return
        secured.settimeout(None)
        try:
            super().finish_request(secured, address)
        finally:
            secured.close()

    def handle_error(self, request, client_address):
        pass


def openssl(*arguments, cwd):
    subprocess.run(["openssl", *arguments], cwd=cwd, check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)


def make_certificates(folder):
    key = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]
    openssl("req", "-x509", *key, "-keyout", "ca.key", "-out", "ca.pem", "-days", "2",
            "-subj", "/CN=Tevo HTTP test authority", "-addext", "basicConstraints=critical,CA:TRUE",
            "-addext", "keyUsage=critical,keyCertSign,cRLSign", cwd=folder)
    openssl("x509", "-in", "ca.pem", "-outform", "DER", "-out", "ca.der", cwd=folder)
    for name, subject, extensions in (
            ("server", "/CN=localhost", "subjectAltName=DNS:localhost,IP:127.0.0.1\n"),
            ("client", "/CN=tevo-client", "extendedKeyUsage=clientAuth\n")):
        openssl("req", *key, "-keyout", f"{name}.key", "-out", f"{name}.csr", "-subj", subject, cwd=folder)
        (folder / f"{name}.ext").write_text(extensions)
        openssl("x509", "-req", "-in", f"{name}.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
                "-out", f"{name}.pem", "-days", "2", "-extfile", f"{name}.ext", cwd=folder)
    openssl("genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-out", "other.key",
            cwd=folder)
    openssl("pkcs8", "-topk8", "-in", "client.key", "-out", "client.enc.key", "-passout", "pass:secret", cwd=folder)


def server_context(folder, client_certificate=False, tls12_only=False):
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(folder / "server.pem", folder / "server.key")
    if client_certificate:
        context.verify_mode = ssl.CERT_REQUIRED
        context.load_verify_locations(folder / "ca.pem")
    if tls12_only:
        context.maximum_version = ssl.TLSVersion.TLSv1_2
    return context


def serve(server):
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server.server_address[1]


def silent_listener():
    listener = socket.socket()
    listener.bind((HOST, 0))
    listener.listen(16)
    held = []

    def accept():
        while True:
            connection, _ = listener.accept()
            held.append(connection)  # kept open, never read or answered

    threading.Thread(target=accept, daemon=True).start()
    return listener


def main():
    ready = sys.argv[1]
    if not shutil.which("openssl"):
        absent(ready, "the openssl program is not installed")
    folder = Path(tempfile.mkdtemp(prefix="tevo-http-peer-"))

    def stop(*_):
        shutil.rmtree(folder, ignore_errors=True)
        sys.exit(0)

    signal.signal(signal.SIGTERM, stop)
    make_certificates(folder)
    closed = socket.socket()
    closed.bind((HOST, 0))
    silent = silent_listener()
    fields = {
        "host": HOST,
        "port": serve(Server()),
        "https_port": serve(Server(server_context(folder))),
        "mtls_port": serve(Server(server_context(folder, client_certificate=True))),
        "tls12_port": serve(Server(server_context(folder, tls12_only=True))),
        "silent_port": silent.getsockname()[1],
        "closed_port": closed.getsockname()[1],
        "dir": str(folder),
    }
    write_ready(ready, fields)
    while True:
        time.sleep(3600)


if __name__ == "__main__":
    main()
