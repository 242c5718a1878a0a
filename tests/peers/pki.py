"""A throwaway certificate authority for the tests: keys, certificates,
chains and PKCS#12 bundles made with the openssl tool in a folder of its
own.

Run by tests/peers/peers.py as `pki.py READY_FILE`. It makes everything
below, writes `dir=<folder>` to READY_FILE, and waits; on SIGTERM (or
after --lifetime seconds) it removes the folder. Validity dates are fixed,
so tests can name them:

  root.pem         P-256 CA "CN=Tevo Test Root, O=Tevo", 2024-01-01 .. 2044-01-01
  leaf.pem         P-384, issued by the root, DNS:localhost, DNS:*.tevo.test,
                   IP:127.0.0.1, 2024-06-01 .. 2034-06-01 (leaf.der: the same as DER)
  intermediate.pem P-256 CA issued by the root, 2024-01-01 .. 2040-01-01
  server.pem       P-256 leaf issued by the intermediate, DNS:server.tevo.test,
                   2024-06-01 .. 2051-01-01 (notAfter as GeneralizedTime)
  expired.pem      P-256 leaf issued by the root, 2020-01-01 .. 2021-01-01
  ed25519.pem      self-signed Ed25519 CA, DNS:ed.tevo.test, 2024-01-01 .. 2034-01-01
  rsa.pem          self-signed RSA-2048, DNS:rsa.tevo.test
  k1.pem           self-signed secp256k1 (a curve the module does not take)
  v1.pem           a version 1 certificate (no extensions) issued by the root
  *.key            the keys as unencrypted PKCS#8; leaf.enc.key is the leaf's
                   key as encrypted PKCS#8 (pass phrase "secret"), leaf.sec1.key
                   as SEC1 "EC PRIVATE KEY"
  leaf.p12         leaf, its key and the root, pass phrase "secret"
  leaf-legacy.p12  the same with the legacy algorithms (RC2-40, 3DES)
  leaf-nopass.p12  the same with the empty pass phrase
  cert-only.p12    the leaf without its key
"""

import argparse
import shutil
import signal
import subprocess
import sys
import tempfile
import time
from pathlib import Path

from ready_file import absent, write_ready

CONFIG = """
[ca]
default_ca = test_ca

[test_ca]
dir = {dir}
database = {dir}/index.txt
new_certs_dir = {dir}/issued
serial = {dir}/serial
default_md = {md}
policy = any_name
unique_subject = no
copy_extensions = none

[any_name]
commonName = supplied
organizationName = optional
countryName = optional

[req]
distinguished_name = req_name
prompt = no

[req_name]
CN = unused

[ca_cert]
basicConstraints = critical, CA:true
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash

[leaf_cert]
basicConstraints = critical, CA:false
keyUsage = critical, digitalSignature
extendedKeyUsage = serverAuth, clientAuth
subjectAltName = DNS:localhost, DNS:*.tevo.test, IP:127.0.0.1

[server_cert]
basicConstraints = critical, CA:false
keyUsage = critical, digitalSignature
subjectAltName = DNS:server.tevo.test

[ed_cert]
basicConstraints = critical, CA:true
subjectAltName = DNS:ed.tevo.test
"""


class Authority:
    def __init__(self, folder):
        self.folder = folder

    def openssl(self, *arguments):
        subprocess.run(["openssl", *arguments], cwd=self.folder, check=True,
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)

    def key(self, name, algorithm, *options):
        self.openssl("genpkey", "-algorithm", algorithm, *options, "-out", f"{name}.key")

    def ec_key(self, name, curve):
        self.key(name, "EC", "-pkeyopt", f"ec_paramgen_curve:{curve}")

    def sign(self, name, subject, issuer, start, end, extensions=None, md="sha256", self_signed=False):
        """Issues name.pem for name.key through `openssl ca` (fixed dates)."""
        config = self.folder / f"ca-{name}.cnf"
        config.write_text(CONFIG.format(dir=self.folder, md=md))
        self.openssl("req", "-new", "-config", str(config), "-key", f"{name}.key", "-subj", subject,
                     "-out", f"{name}.csr")
        arguments = ["ca", "-batch", "-notext", "-config", str(config), "-in", f"{name}.csr",
                     "-startdate", start, "-enddate", end, "-out", f"{name}.pem"]
        if extensions:
            arguments += ["-extensions", extensions, "-extfile", str(config)]
        if self_signed:
            arguments += ["-selfsign", "-keyfile", f"{name}.key"]
        else:
            arguments += ["-cert", f"{issuer}.pem", "-keyfile", f"{issuer}.key"]
        self.openssl(*arguments)

    def make(self):
        (self.folder / "issued").mkdir()
        (self.folder / "index.txt").write_text("")
        (self.folder / "serial").write_text("1000\n")

        self.ec_key("root", "P-256")
        self.sign("root", "/CN=Tevo Test Root/O=Tevo", None, "20240101000000Z", "20440101000000Z",
                  "ca_cert", self_signed=True)
        self.ec_key("leaf", "P-384")
        self.sign("leaf", "/CN=localhost/O=Tevo", "root", "20240601000000Z", "20340601000000Z", "leaf_cert")
        self.openssl("x509", "-in", "leaf.pem", "-outform", "DER", "-out", "leaf.der")
        self.ec_key("intermediate", "P-256")
        self.sign("intermediate", "/CN=Tevo Test Intermediate/O=Tevo", "root", "20240101000000Z",
                  "20400101000000Z", "ca_cert")
        self.ec_key("server", "P-256")
        self.sign("server", "/CN=server.tevo.test", "intermediate", "20240601000000Z", "20510101000000Z",
                  "server_cert")
        self.ec_key("expired", "P-256")
        self.sign("expired", "/CN=expired.tevo.test", "root", "20200101000000Z", "20210101000000Z", "server_cert")
        self.key("ed25519", "ED25519")
        self.sign("ed25519", "/CN=ed.tevo.test", None, "20240101000000Z", "20340101000000Z", "ed_cert",
                  md="default", self_signed=True)
        self.key("rsa", "RSA", "-pkeyopt", "rsa_keygen_bits:2048")
        self.openssl("req", "-x509", "-key", "rsa.key", "-subj", "/CN=rsa.tevo.test", "-days", "3650",
                     "-addext", "subjectAltName=DNS:rsa.tevo.test", "-out", "rsa.pem")
        self.ec_key("k1", "secp256k1")
        self.openssl("req", "-x509", "-key", "k1.key", "-subj", "/CN=k1.tevo.test", "-days", "3650",
                     "-out", "k1.pem")
        self.ec_key("v1", "P-256")
        self.sign("v1", "/CN=v1.tevo.test", "root", "20240101000000Z", "20340101000000Z")

        self.openssl("pkcs8", "-topk8", "-in", "leaf.key", "-v2", "aes-256-cbc", "-passout", "pass:secret",
                     "-out", "leaf.enc.key")
        self.openssl("ec", "-in", "leaf.key", "-out", "leaf.sec1.key")
        bundle = ["pkcs12", "-export", "-inkey", "leaf.key", "-in", "leaf.pem", "-certfile", "root.pem"]
        self.openssl(*bundle, "-passout", "pass:secret", "-out", "leaf.p12")
        self.openssl(*bundle, "-legacy", "-passout", "pass:secret", "-out", "leaf-legacy.p12")
        self.openssl(*bundle, "-passout", "pass:", "-out", "leaf-nopass.p12")
        self.openssl("pkcs12", "-export", "-nokeys", "-in", "leaf.pem", "-passout", "pass:secret",
                     "-out", "cert-only.p12")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("ready_file")
    parser.add_argument("--lifetime", type=float, default=3600)
    arguments = parser.parse_args()
    if shutil.which("openssl") is None:
        absent(arguments.ready_file, "the openssl tool is not installed")
    folder = Path(tempfile.mkdtemp(prefix="tevo-pki-"))
    stopping = []
    signal.signal(signal.SIGTERM, lambda *_: stopping.append(True))
    try:
        try:
            Authority(folder).make()
        except subprocess.CalledProcessError as failure:
            sys.stderr.write(f"{failure.cmd}: {failure.stderr.decode(errors='replace')}\n")
            return 1
        write_ready(arguments.ready_file, {"dir": str(folder)})
        deadline = time.monotonic() + arguments.lifetime
        while not stopping and time.monotonic() < deadline:
            time.sleep(0.2)
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
