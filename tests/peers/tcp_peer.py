#!/usr/bin/env python3
"""TCP peer for the TCP check's tests, on loopback only.

  127.0.0.1:18190  accepts every connection
  [::1]:18191      accepts every connection (IPv6 alone)
  127.0.0.1:18192  nothing listens: refused

For each accepted connection one line is appended to $TOVREL_PEER_DIR/tcp_peer.log once the
client has closed it (or after 5 s): "<port> <bytes the client sent>", so that a test can see
that a check sends nothing. $PEER_READY is written once both listen. A port that never answers
is made by the test run's drop rule (tests/probe/tcp-drop.sh), not here. The peer ends itself
after 30 minutes.
"""
import os
import socket
import sys
import threading
import time

ACCEPT_V4 = ("127.0.0.1", 18190)
ACCEPT_V6 = ("::1", 18191)
LIFETIME_S = 30 * 60
HOLD_S = 5

peer_dir = os.environ.get("TOVREL_PEER_DIR", ".")
os.makedirs(peer_dir, exist_ok=True)
log_path = os.path.join(peer_dir, "tcp_peer.log")
log_lock = threading.Lock()


def record(port, count):
    with log_lock:
        with open(log_path, "a") as log:
            log.write(f"{port} {count}\n")


def serve(conn, port):
    count = 0
    try:
        conn.settimeout(HOLD_S)
        while True:
            data = conn.recv(4096)
            if not data:
                break
            count += len(data)
    except OSError:
        pass
    finally:
        conn.close()
        record(port, count)


def listen(family, address):
    listener = socket.socket(family, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    if family == socket.AF_INET6:
        listener.setsockopt(socket.IPPROTO_IPV6, socket.IPV6_V6ONLY, 1)
    listener.bind(address)
    listener.listen(128)

    def accept_loop():
        while True:
            conn, _ = listener.accept()
            threading.Thread(target=serve, args=(conn, address[1]), daemon=True).start()

    threading.Thread(target=accept_loop, daemon=True).start()
    return listener


def main():
    listeners = [listen(socket.AF_INET, ACCEPT_V4), listen(socket.AF_INET6, ACCEPT_V6)]
    ready = os.environ.get("PEER_READY")
    if ready:
        with open(ready, "w") as f:
            f.write(str(os.getpid()) + "\n")
    print("tcp peer on 127.0.0.1:%d and [::1]:%d" % (ACCEPT_V4[1], ACCEPT_V6[1]), flush=True)
    time.sleep(LIFETIME_S)
    for listener in listeners:
        listener.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
