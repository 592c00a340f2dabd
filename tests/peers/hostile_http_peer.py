#!/usr/bin/env python3
"""Hostile HTTP servers for the probe's bounds, on 127.0.0.1 only.

  18180  accepts and never answers
  18181  a byte a second: a status line, then one header line that never ends
  18182  endless header lines, as fast as the client takes them
  18183  an endless body that ends with the connection (no length)
  18184  a 1 GB body with its Content-Length, streamed, never stored
  18185  reads the request, then resets the connection
  18186  redirects every request to itself
  18187  an endless chunked body
  18188  reads the request, then closes the connection without a word

When a connection ends, "<port> <bytes of the answer sent>" is appended to
$TOVREL_PEER_DIR/hostile_http_sent.log. $PEER_READY is written once all listen. Each
connection ends after 10 minutes at most, the peer after 30 minutes.
"""
import os
import socket
import struct
import sys
import threading
import time

HOST = "127.0.0.1"
BASE_PORT = 18180
LIFETIME_S = 30 * 60
CONNECTION_S = 10 * 60
MAX_CONNECTIONS = 32
UNIT = 64 * 1024

peer_dir = os.environ.get("TOVREL_PEER_DIR", ".")
os.makedirs(peer_dir, exist_ok=True)
log_path = os.path.join(peer_dir, "hostile_http_sent.log")
log_lock = threading.Lock()
slots = threading.BoundedSemaphore(MAX_CONNECTIONS)


class Connection:
    def __init__(self, conn):
        self.conn = conn
        self.sent = 0
        self.ends = time.monotonic() + CONNECTION_S

    def read_request(self):
        self.conn.settimeout(30)
        data = b""
        while b"\r\n\r\n" not in data and len(data) < 65536:
            chunk = self.conn.recv(4096)
            if not chunk:
                break
            data += chunk
        self.conn.settimeout(CONNECTION_S)
        return data

    def send(self, data):
        self.conn.sendall(data)
        self.sent += len(data)

    def send_until_gone(self, unit):
        while time.monotonic() < self.ends:
            self.send(unit)


def silent(c):
    while time.monotonic() < c.ends and c.conn.recv(4096):
        pass


def byte_a_second(c):
    c.read_request()
    text = b"HTTP/1.0 200 OK\r\nX-Slow: "
    while time.monotonic() < c.ends:
        c.send(text[:1] if text else b"a")
        text = text[1:]
        time.sleep(1)


def endless_headers(c):
    c.read_request()
    c.send(b"HTTP/1.0 200 OK\r\n")
    lines = b"".join(b"X-Endless-%d: %s\r\n" % (i, b"h" * 40) for i in range(1000))
    c.send_until_gone(lines)


def endless_body(c):
    c.read_request()
    c.send(b"HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n")
    c.send_until_gone(b"b" * UNIT)


def gigabyte_body(c):
    c.read_request()
    total = 1 << 30
    c.send(b"HTTP/1.0 200 OK\r\nContent-Type: application/octet-stream\r\n"
           b"Content-Length: %d\r\n\r\n" % total)
    unit = b"g" * UNIT
    head = c.sent
    while c.sent - head < total and time.monotonic() < c.ends:
        c.send(unit)


def reset(c):
    c.read_request()
    c.conn.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))


def redirect_to_itself(c):
    c.read_request()
    c.send(b"HTTP/1.0 302 Found\r\nLocation: /again\r\nContent-Length: 0\r\n\r\n")


def endless_chunks(c):
    c.read_request()
    c.send(b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n")
    c.send_until_gone(b"%x\r\n%s\r\n" % (UNIT, b"c" * UNIT))


def close_without_a_word(c):
    c.read_request()


MODES = [silent, byte_a_second, endless_headers, endless_body, gigabyte_body, reset,
         redirect_to_itself, endless_chunks, close_without_a_word]


def record(port, sent):
    with log_lock:
        with open(log_path, "a") as log:
            log.write("%d %d\n" % (port, sent))


def serve(listener, port, mode):
    while True:
        conn, _ = listener.accept()
        if not slots.acquire(blocking=False):
            conn.close()
            continue

        def run(conn=conn):
            c = Connection(conn)
            try:
                mode(c)
            except OSError:
                pass  # the client went: the usual end
            finally:
                conn.close()
                record(port, c.sent)
                slots.release()

        threading.Thread(target=run, daemon=True).start()


def main():
    for offset, mode in enumerate(MODES):
        port = BASE_PORT + offset
        listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        listener.bind((HOST, port))
        listener.listen(16)
        threading.Thread(target=serve, args=(listener, port, mode), daemon=True).start()
    ready = os.environ.get("PEER_READY")
    if ready:
        with open(ready, "w") as f:
            f.write(str(os.getpid()) + "\n")
    print("hostile http peer listening on %d..%d" % (BASE_PORT, BASE_PORT + len(MODES) - 1),
          flush=True)
    time.sleep(LIFETIME_S)
    return 0


if __name__ == "__main__":
    sys.exit(main())
