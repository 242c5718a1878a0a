"""A TCP peer for the socket tests, on 127.0.0.1 only, that acts on its own:
it sends in pieces with pauses and closes in the middle of a line, which a
script holding both ends of a connection cannot do.

Run by tests/peers/peers.py as `stream.py READY_FILE`. It binds a port
chosen by the system and writes host= and port= to READY_FILE once it
serves. Each connection first sends one line naming a scene; the peer plays
it and closes. It stops on SIGTERM, or by itself after --lifetime seconds.
"""

import argparse
import os
import signal
import socket
import socketserver
import struct
import sys
import threading
import time

from ready_file import write_ready

HOST = "127.0.0.1"
PAUSE = 0.05


def play(connection, *steps):
    """Sends each byte string after a pause, so that each arrives alone."""
    for step in steps:
        time.sleep(PAUSE)
        connection.sendall(step)


def reset(connection):
    """Closes with a reset instead of an orderly end of stream."""
    connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
    connection.close()


SCENES = {
    # Lines cut anywhere, a character cut in two, a last line without end.
    "pieces": lambda c: play(c, b"he", b"llo\nwo", b"rld\n", b"\xc3", b"\xa9 ok\n", b"tail"),
    # Characters whose bytes come apart, the second one never completed.
    "characters": lambda c: play(c, b"\xc3", b"\xa9", b"\xe2\x82", b"\xac", b"ab\xe2\x82"),
    # A line the peer never finishes.
    "cut": lambda c: play(c, b"partial line"),
    # Lines for each_line, in two bursts.
    "lines": lambda c: play(c, b"1\n2\n", b"3\n"),
    # A line, then a reset.
    "reset": lambda c: (play(c, b"start\n"), time.sleep(PAUSE), reset(c)),
}


class Handler(socketserver.BaseRequestHandler):
    def handle(self):
        self.request.settimeout(10)
        scene = b""
        while not scene.endswith(b"\n"):
            got = self.request.recv(1)
            if not got:
                return
            scene += got
        action = SCENES.get(scene.strip().decode(errors="replace"))
        if action:
            action(self.request)


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("ready_file")
    parser.add_argument("--lifetime", type=float, default=3600)
    arguments = parser.parse_args()
    server = Server((HOST, 0), Handler)
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    ending = threading.Timer(arguments.lifetime, lambda: os.kill(os.getpid(), signal.SIGTERM))
    ending.daemon = True
    ending.start()
    threading.Thread(target=server.serve_forever, daemon=True).start()
    write_ready(arguments.ready_file, {"host": HOST, "port": server.server_address[1]})
    signal.pause()


if __name__ == "__main__":
    main()
