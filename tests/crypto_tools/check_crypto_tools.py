#!/usr/bin/env python3
"""std/secure's keys, signatures, shared secrets, fingerprints and
password hashes checked against other tools, both ways: the openssl
command line reads what the module writes and verifies what it signs, and
the module reads and verifies what openssl and the argon2 tool make.

    check_crypto_tools.py TEVO_CORE

Everything is made in a temporary folder. Exits 77 (a skip for ctest) when
openssl or argon2 is missing.
"""

import os
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

TEVO = os.path.abspath(sys.argv[1])
HERE = Path(__file__).resolve().parent
SHARED_MODULE_ROOT = HERE.parent / "fixtures" / "lib"
SKIPPED = 77
MESSAGE = b"signed by std/secure, checked by openssl\n"

failures = []
checked = []


def check(name, condition, detail=""):
    print(("ok" if condition else "not ok") + " - " + name)
    checked.append(name)
    if not condition:
        failures.append(f"{name}: {detail}")


def run(command, data=None, folder=None):
    return subprocess.run(command, input=data, capture_output=True, cwd=folder)


def openssl(folder, *arguments, data=None):
    return run(["openssl", *arguments], data=data, folder=folder)


def tevo(folder, source):
    """Runs a script; its output lines are name=hex pairs."""
    script = Path(folder) / "script.tvx"
    script.write_text(source)
    result = run([TEVO, "-I", str(SHARED_MODULE_ROOT), str(script)], folder=folder)
    if result.returncode != 0:
        raise RuntimeError(f"tevo-core failed: {result.stderr.decode(errors='replace')}")
    values = {}
    for line in result.stdout.decode().splitlines():
        name, _, value = line.partition("=")
        values[name] = bytes.fromhex(value)
    return values


# Keys made by std/secure: PEM forms, raw keys and signatures of MESSAGE.
MODULE_KEYS = r"""
from bytes import hex;
from std/secure import SigningKey, KeyAgreement;
from std/io import Path;
from std/string/encode import encode;

let message := new Path("message.bin").slurp();
for (algorithm in ["ed25519", "ecdsa-p256-sha256", "ecdsa-p384-sha384"]) {
    let key := SigningKey.generate(algorithm);
    say algorithm _ ".private=" _ hex(encode(key.export_private({format: "pem"})));
    say algorithm _ ".public=" _ hex(encode(key.public_key().export({format: "pem"})));
    say algorithm _ ".raw_public=" _ hex(key.public_key().export());
    say algorithm _ ".signature=" _ hex(key.sign(message));
}
let own := KeyAgreement.generate();
let peer := KeyAgreement.generate();
say "x25519.private=" _ hex(own.export_private());
say "x25519.peer_public=" _ hex(peer.public_key().export());
say "x25519.shared=" _ hex(own.derive(peer.public_key()));
"""

# What openssl made, read and verified by std/secure.
FOREIGN_KEYS = r"""
from bytes import hex;
from std/secure import SigningKey, Certificate, PasswordHash;
from std/io import Path;
from std/string/encode import encode;

function text(name) { return new Path(name).slurp_utf8(); }
let message := new Path("message.bin").slurp();
for (name in ["ed25519", "p256", "p384"]) {
    let key := SigningKey.import_private(text(name _ ".key"));
    let public := SigningKey.import_public(text(name _ ".pub"));
    say name _ ".same_public=" _ (key.public_key().export() == public.export() ? "01" : "00");
    say name _ ".verifies=" _ (public.verify(message, new Path(name _ ".sig").slurp()) ? "01" : "00");
}
say "fingerprint=" _ hex(Certificate.parse(text("cert.pem")).fingerprint());
say "argon2_tool_hash=" _ (PasswordHash.verify("tevo password", text("argon2.txt")) ? "01" : "00");
say "argon2_own_hash=" _ hex(encode(PasswordHash.hash("tevo password", {algorithm: "argon2id", salt: 'sixteen byte salt', memory: 256, iterations: 3, parallelism: 2})));
"""

# X25519 keys as libcrypto's PEM forms (RFC 8410), for pkeyutl -derive.
X25519_PRIVATE_PREFIX = bytes.fromhex("302e020100300506032b656e04220420")
X25519_PUBLIC_PREFIX = bytes.fromhex("302a300506032b656e032100")


def pem(label, der):
    import base64
    body = base64.b64encode(der).decode()
    lines = [body[i:i + 64] for i in range(0, len(body), 64)]
    return f"-----BEGIN {label}-----\n" + "\n".join(lines) + f"\n-----END {label}-----\n"


def module_keys_read_by_openssl(folder):
    values = tevo(folder, MODULE_KEYS)
    for algorithm, digest in [("ed25519", None), ("ecdsa-p256-sha256", "-sha256"), ("ecdsa-p384-sha384", "-sha384")]:
        private = folder / f"{algorithm}.key"
        public = folder / f"{algorithm}.pub"
        signature = folder / f"{algorithm}.sig"
        private.write_bytes(values[f"{algorithm}.private"])
        public.write_bytes(values[f"{algorithm}.public"])
        signature.write_bytes(values[f"{algorithm}.signature"])
        read_public = openssl(folder, "pkey", "-pubin", "-in", public.name, "-outform", "DER")
        check(f"{algorithm}: openssl reads the SPKI PEM", read_public.returncode == 0, read_public.stderr)
        check(f"{algorithm}: the SPKI holds the raw public key",
              read_public.stdout.endswith(values[f"{algorithm}.raw_public"]))
        if digest:
            derived = openssl(folder, "pkey", "-in", private.name, "-pubout")
            check(f"{algorithm}: openssl reads the PKCS#8 PEM and derives the same public key",
                  derived.returncode == 0 and derived.stdout == public.read_bytes(), derived.stderr)
            verified = openssl(folder, "dgst", digest, "-verify", public.name, "-signature", signature.name,
                               "message.bin")
            check(f"{algorithm}: openssl dgst verifies the signature", verified.returncode == 0, verified.stdout)
        else:
            # libcrypto 3.0 cannot read version 2; the structure is checked instead.
            parsed = openssl(folder, "asn1parse", "-in", private.name)
            lines = parsed.stdout.decode()
            check("ed25519: the PKCS#8 PEM is version 2 with the public key",
                  parsed.returncode == 0 and ":01" in lines.splitlines()[1] and "ED25519" in lines and "cont [ 1 ]" in lines,
                  lines)
            verified = openssl(folder, "pkeyutl", "-verify", "-pubin", "-inkey", public.name, "-rawin",
                               "-in", "message.bin", "-sigfile", signature.name)
            check("ed25519: openssl pkeyutl verifies the signature", verified.returncode == 0, verified.stdout)
    (folder / "x25519.key").write_text(pem("PRIVATE KEY", X25519_PRIVATE_PREFIX + values["x25519.private"]))
    (folder / "x25519-peer.pub").write_text(pem("PUBLIC KEY", X25519_PUBLIC_PREFIX + values["x25519.peer_public"]))
    derived = openssl(folder, "pkeyutl", "-derive", "-inkey", "x25519.key", "-peerkey", "x25519-peer.pub")
    check("x25519: openssl derives the same shared secret", derived.stdout == values["x25519.shared"], derived.stderr)


def openssl_keys_read_by_module(folder):
    for name, algorithm, options in [("ed25519", "ED25519", []), ("p256", "EC", ["-pkeyopt", "ec_paramgen_curve:P-256"]),
                                     ("p384", "EC", ["-pkeyopt", "ec_paramgen_curve:P-384"])]:
        openssl(folder, "genpkey", "-algorithm", algorithm, *options, "-out", f"{name}.key")
        openssl(folder, "pkey", "-in", f"{name}.key", "-pubout", "-out", f"{name}.pub")
        if name == "ed25519":
            openssl(folder, "pkeyutl", "-sign", "-inkey", f"{name}.key", "-rawin", "-in", "message.bin",
                    "-out", f"{name}.sig")
        else:
            digest = "-sha256" if name == "p256" else "-sha384"
            openssl(folder, "dgst", digest, "-sign", f"{name}.key", "-out", f"{name}.sig", "message.bin")
    openssl(folder, "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
            "-keyout", "cert.key", "-subj", "/CN=tools.tevo.test", "-days", "30", "-out", "cert.pem")
    tool = run(["argon2", "saltsaltsalt", "-id", "-t", "2", "-m", "8", "-p", "1", "-e"], data=b"tevo password")
    (folder / "argon2.txt").write_bytes(tool.stdout.strip())

    values = tevo(folder, FOREIGN_KEYS)
    for name in ["ed25519", "p256", "p384"]:
        check(f"{name}: the module reads openssl's PKCS#8 and SPKI PEM", values[f"{name}.same_public"] == b"\x01")
        check(f"{name}: the module verifies openssl's signature", values[f"{name}.verifies"] == b"\x01")
    fingerprint = openssl(folder, "x509", "-in", "cert.pem", "-noout", "-fingerprint", "-sha256").stdout.decode()
    expected = bytes.fromhex(fingerprint.strip().split("=", 1)[1].replace(":", ""))
    check("the certificate fingerprint is openssl's", values["fingerprint"] == expected, fingerprint)
    check("the module verifies the argon2 tool's hash", values["argon2_tool_hash"] == b"\x01")
    own = values["argon2_own_hash"].decode()
    tool = run(["argon2", "sixteen byte salt", "-id", "-t", "3", "-k", "256", "-p", "2", "-e"], data=b"tevo password")
    check("the argon2 tool makes the module's Argon2id hash", tool.stdout.decode().strip() == own,
          f"{tool.stdout!r} {own!r}")


def main():
    missing = [tool for tool in ("openssl", "argon2") if shutil.which(tool) is None]
    if missing:
        print(f"{', '.join(missing)} not installed (scripts/install-deps installs them): skipped")
        return SKIPPED
    with tempfile.TemporaryDirectory() as root:
        folder = Path(root)
        (folder / "message.bin").write_bytes(MESSAGE)
        module_keys_read_by_openssl(folder)
        openssl_keys_read_by_module(folder)
    for failure in failures:
        print(failure)
    print(f"{len(checked) - len(failures)} passed, {len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
