#!/usr/bin/env python3
"""HTTP peer for the probe tests, on 127.0.0.1 only.

  18080  plain HTTP: a path starting "/404" gets 404, "/500" gets 500, anything else 200
  18081  accepts connections and never answers (they are held open, up to a bound)
  18443  HTTPS with a self-signed certificate made at start (answers 200)

Every request's head (request line, header lines, blank line) is appended, exactly as
received, to $TOVREL_PEER_DIR/http_requests.log. $PEER_READY is written once all three
listen. The peer ends itself after 30 minutes.
"""
import os
import socket
import socketserver
import ssl
import subprocess
import sys
import threading
import time

HOST = "127.0.0.1"
PLAIN_PORT, SILENT_PORT, TLS_PORT = 18080, 18081, 18443
LIFETIME_S = 30 * 60
MAX_HEAD_BYTES = 64 * 1024
MAX_SILENT = 200

peer_dir = os.environ.get("TOVREL_PEER_DIR", ".")
os.makedirs(peer_dir, exist_ok=True)
log_path = os.path.join(peer_dir, "http_requests.log")
log_lock = threading.Lock()


def record(head: bytes):
    with log_lock:
        with open(log_path, "ab") as log:
            log.write(head)
            log.flush()


def read_head(conn) -> bytes:
    data = b""
    while b"\r\n\r\n" not in data and b"\n\n" not in data and len(data) < MAX_HEAD_BYTES:
        chunk = conn.recv(4096)
        if not chunk:
            break
        data += chunk
    end = data.find(b"\r\n\r\n")
    if end >= 0:
        return data[:end + 4]
    end = data.find(b"\n\n")
    return data[:end + 2] if end >= 0 else data


def answer(conn):
    conn.settimeout(30)
    head = read_head(conn)
    if not head:
        return
    record(head)
    parts = head.split(b"\r\n", 1)[0].split(b" ")
    path = parts[1] if len(parts) > 1 else b"/"
    if path.startswith(b"/404"):
        status = b"404 Not Found"
    elif path.startswith(b"/500"):
        status = b"500 Internal Server Error"
    else:
        status = b"200 OK"
    body = b"<html><body>" + status + b"</body></html>\n"
    conn.sendall(b"HTTP/1.0 " + status + b"\r\nContent-Type: text/html\r\nContent-Length: " +
                 str(len(body)).encode() + b"\r\nConnection: close\r\n\r\n" + body)


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True
    request_queue_size = 128


class PlainHandler(socketserver.BaseRequestHandler):
    def handle(self):
        try:
            answer(self.request)
        except (OSError, ValueError):
            pass


silent_count = threading.BoundedSemaphore(MAX_SILENT)


class SilentHandler(socketserver.BaseRequestHandler):
    def handle(self):
        # Hold the connection without a word until the client gives up (or 10 minutes pass).
        if not silent_count.acquire(blocking=False):
            return
        try:
            self.request.settimeout(600)
            while True:
                if not self.request.recv(4096):
                    break
        except OSError:
            pass
        finally:
            silent_count.release()


def make_certificate():
    cert = os.path.join(peer_dir, "http_peer_cert.pem")
    key = os.path.join(peer_dir, "http_peer_key.pem")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                    "-subj", "/CN=127.0.0.1", "-keyout", key, "-out", cert],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return cert, key


def main():
    cert, key = make_certificate()
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)

    class TlsHandler(socketserver.BaseRequestHandler):
        def handle(self):
            try:
                self.request.settimeout(30)
                with context.wrap_socket(self.request, server_side=True) as tls:
                    answer(tls)
            except (OSError, ssl.SSLError, ValueError):
                pass  # the client rejects the certificate: the usual case

    servers = [Server((HOST, PLAIN_PORT), PlainHandler),
               Server((HOST, SILENT_PORT), SilentHandler),
               Server((HOST, TLS_PORT), TlsHandler)]
    for server in servers:
        threading.Thread(target=server.serve_forever, daemon=True).start()

    ready = os.environ.get("PEER_READY")
    if ready:
        with open(ready, "w") as f:
            f.write(str(os.getpid()) + "\n")
    print("http peer listening on %d, %d, %d" % (PLAIN_PORT, SILENT_PORT, TLS_PORT), flush=True)
    time.sleep(LIFETIME_S)
    for server in servers:
        server.shutdown()
    return 0


if __name__ == "__main__":
    sys.exit(main())
