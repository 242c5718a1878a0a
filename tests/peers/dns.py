"""A DNS server for the tests, on 127.0.0.1 only, answering from a zone file.

Run by tests/peers/peers.py as `dns.py READY_FILE ZONE_FILE`. It binds UDP
and TCP to one port chosen by the system, plus a UDP port that reads
queries and never answers, and writes its address fields to READY_FILE as
"key=value" lines once it serves. It answers like an authoritative server:
CNAME chains followed inside the zone, NXDOMAIN for unknown names, an empty
answer (NODATA) for a known name without records of the type, SERVFAIL for
the names of `$SERVFAIL` lines, and over UDP a truncated reply (TC) when
the answer does not fit 512 bytes (or the client's EDNS size). Hostile UDP
ports send a decoy before the zone's answer, a message claiming the name is
at 203.0.113.66 that is not the reply to the query: `forged_id_port` with
another id, `qr_clear_port` with the QR bit clear (a query, not a reply);
`forged_id_only_port` and `qr_clear_only_port` send the decoy alone. TXT
strings may hold master-file `\\DDD` escapes, which dnslib's zone reader
does not decode. It stops on SIGTERM, or by itself after --lifetime seconds.
"""

import argparse
import re
import signal
import socket
import socketserver
import struct
import threading

from ready_file import absent, write_ready

HOST = "127.0.0.1"


try:
    from dnslib import A, CNAME, DNSLabel, DNSRecord, QTYPE, RCODE, RR, TXT
except ImportError:
    DNSRecord = None


def decode_escapes(data):
    return re.sub(rb"\\(\d{3})", lambda m: bytes([int(m.group(1))]), data)


class Zone:
    def __init__(self, text):
        self.records = {}
        self.servfail = set()
        lines = []
        for line in text.splitlines():
            if line.startswith("$SERVFAIL"):
                self.servfail.update(DNSLabel(name) for name in line.split()[1:])
            else:
                lines.append(line)
        # dnslib's lexer would read \255 as an octal escape: keep it whole for
        # decode_escapes.
        text = re.sub(r"\\(\d{3})", r"\\\\\1", "\n".join(lines))
        for rr in RR.fromZone(text):
            if isinstance(rr.rdata, TXT):
                rr.rdata = TXT([decode_escapes(item) for item in rr.rdata.data])
            self.records.setdefault(rr.rname, []).append(rr)

    def answer(self, query):
        reply = query.reply()
        name, qtype = query.q.qname, query.q.qtype
        if name in self.servfail:
            reply.header.rcode = RCODE.SERVFAIL
            return reply
        for _ in range(8):
            records = self.records.get(name)
            if records is None:
                if not reply.rr:
                    reply.header.rcode = RCODE.NXDOMAIN
                return reply
            wanted = [rr for rr in records if rr.rtype == qtype]
            if wanted or qtype == QTYPE.CNAME:
                reply.add_answer(*wanted)
                return reply
            alias = [rr for rr in records if rr.rtype == QTYPE.CNAME]
            if not alias:
                return reply
            reply.add_answer(alias[0])
            name = alias[0].rdata.label
        return reply


DECOY_ADDRESS = "203.0.113.66"


def decoy(query, kind):
    reply = query.reply()
    reply.add_answer(RR(query.q.qname, QTYPE.A, rdata=A(DECOY_ADDRESS)))
    if kind == "forged_id":
        reply.header.id = (query.header.id + 1) % 65536
    else:
        reply.header.qr = 0
    return reply.pack()


def serve_decoys(sock, zone, kind, answers):
    while True:
        data, client = sock.recvfrom(4096)
        try:
            query = DNSRecord.parse(data)
        except Exception:
            continue
        sock.sendto(decoy(query, kind), client)
        if answers:
            sock.sendto(zone.answer(query).pack(), client)


def udp_limit(query):
    for rr in query.ar:
        if rr.rtype == QTYPE.OPT:
            return max(512, rr.rclass)
    return 512


class UdpHandler(socketserver.BaseRequestHandler):
    def handle(self):
        data, sock = self.request
        try:
            query = DNSRecord.parse(data)
        except Exception:
            return
        packet = self.server.zone.answer(query).pack()
        if len(packet) > udp_limit(query):
            reply = query.reply()
            reply.header.tc = 1
            packet = reply.pack()
        sock.sendto(packet, self.client_address)


class TcpHandler(socketserver.BaseRequestHandler):
    def handle(self):
        while True:
            head = self.receive(2)
            if head is None:
                return
            data = self.receive(struct.unpack("!H", head)[0])
            if data is None:
                return
            packet = self.server.zone.answer(DNSRecord.parse(data)).pack()
            self.request.sendall(struct.pack("!H", len(packet)) + packet)

    def receive(self, count):
        data = b""
        while len(data) < count:
            chunk = self.request.recv(count - len(data))
            if not chunk:
                return None
            data += chunk
        return data


class ThreadedUdp(socketserver.ThreadingMixIn, socketserver.UDPServer):
    daemon_threads = True


class ThreadedTcp(socketserver.ThreadingMixIn, socketserver.TCPServer):
    daemon_threads = True
    allow_reuse_address = True


def bind_pair(zone):
    """UDP and TCP servers on one port, as a resolver expects of a server."""
    for _ in range(50):
        udp = ThreadedUdp((HOST, 0), UdpHandler)
        port = udp.server_address[1]
        try:
            tcp = ThreadedTcp((HOST, port), TcpHandler)
        except OSError:
            udp.server_close()
            continue
        udp.zone = tcp.zone = zone
        return udp, tcp, port
    raise OSError("no port free for both UDP and TCP")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("ready_file")
    parser.add_argument("zone_file")
    parser.add_argument("--lifetime", type=float, default=1800)
    args = parser.parse_args()
    if DNSRecord is None:
        absent(args.ready_file, "python3-dnslib is not installed")
    with open(args.zone_file) as f:
        zone = Zone(f.read())
    udp, tcp, port = bind_pair(zone)
    silent = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    silent.bind((HOST, 0))
    for server in (udp, tcp):
        threading.Thread(target=server.serve_forever, daemon=True).start()
    fields = {"host": HOST, "port": port, "silent_port": silent.getsockname()[1]}
    for kind in ("forged_id", "qr_clear"):
        for answers, field in ((True, f"{kind}_port"), (False, f"{kind}_only_port")):
            sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
            sock.bind((HOST, 0))
            threading.Thread(target=serve_decoys, args=(sock, zone, kind, answers), daemon=True).start()
            fields[field] = sock.getsockname()[1]
    stop = threading.Event()
    signal.signal(signal.SIGTERM, lambda *_: stop.set())
    signal.signal(signal.SIGINT, lambda *_: stop.set())
    write_ready(args.ready_file, fields)
    stop.wait(args.lifetime)
    udp.shutdown()
    tcp.shutdown()


if __name__ == "__main__":
    main()
