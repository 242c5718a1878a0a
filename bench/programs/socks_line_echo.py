import socket

server = socket.create_server(("127.0.0.1", 0))
client = socket.create_connection(server.getsockname())
client.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
peer, _ = server.accept()
peer.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
client_lines = client.makefile("r", encoding="utf-8", newline="\n")
peer_lines = peer.makefile("r", encoding="utf-8", newline="\n")
total = 0
for i in range(1, 100001):
    client.sendall(f"line number {i}\n".encode())
    peer.sendall(peer_lines.readline().encode())
    total += len(client_lines.readline())
print(total)
