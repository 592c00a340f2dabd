#!/usr/bin/env python3
"""HTTPS peer for the certificate warning's tests, on 127.0.0.1 only.

Made at start with openssl: a test authority of its own (valid ten years; cert/ca.der is what
a test adds to the Windows trust store) and server certificates for the name "localhost" (the
name to probe: under Wine no certificate matches an IP address), all but one:

  18471  from the authority, ends in 3 days
  18472  from the authority, ends in 300 days
  18473  from the authority, ended a day before it began
  18474  from an authority nobody installed, ends in 300 days
  18475  from the authority, ends in 300 days, for the name "wrong.tovrel.invalid" alone

Each answers every request with "200 OK" and a small body. The exact moment each certificate
ends is written to cert/<port>.end (seconds since 1970, UTC), for tests to compare with what
the probe read. $PEER_READY is written once all listen. The peer ends itself after 30 minutes.
"""
import datetime
import os
import pathlib
import socketserver
import ssl
import subprocess
import sys
import threading
import time

HOST = "127.0.0.1"
LIFETIME_S = 30 * 60
SERVERS = {  # port: (name, authority, days, the name it is for)
    18471: ("soon", "ca", "3", "localhost"),
    18472: ("later", "ca", "300", "localhost"),
    18473: ("expired", "ca", "-1", "localhost"),
    18474: ("untrusted", "otherca", "300", "localhost"),
    18475: ("wrongname", "ca", "300", "wrong.tovrel.invalid"),
}

cert_dir = pathlib.Path(os.environ.get("TOVREL_PEER_DIR", ".")) / "cert"


def openssl(*args):
    subprocess.run(["openssl", *args], check=True, cwd=cert_dir,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def make_certificates():
    for ca in ("ca", "otherca"):
        openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", f"{ca}.key",
                "-out", f"{ca}.pem", "-days", "3650", "-subj", f"/CN=Tovrel cert peer {ca}",
                "-addext", "basicConstraints=critical,CA:TRUE",
                "-addext", "keyUsage=critical,keyCertSign,cRLSign")
    openssl("x509", "-in", "ca.pem", "-outform", "der", "-out", "ca.der")
    for port, (name, ca, days, dns) in SERVERS.items():
        (cert_dir / f"{name}.ext").write_text(
            f"subjectAltName=DNS:{dns}\nbasicConstraints=CA:FALSE\n"
            "keyUsage=digitalSignature,keyEncipherment\nextendedKeyUsage=serverAuth\n")
        openssl("req", "-newkey", "rsa:2048", "-nodes", "-keyout", f"{name}.key",
                "-out", f"{name}.csr", "-subj", f"/CN={name}")
        openssl("x509", "-req", "-in", f"{name}.csr", "-CA", f"{ca}.pem", "-CAkey", f"{ca}.key",
                "-CAcreateserial", "-out", f"{name}.pem", "-days", days,
                "-extfile", f"{name}.ext")
        end = subprocess.run(["openssl", "x509", "-in", f"{name}.pem", "-noout", "-enddate"],
                             check=True, cwd=cert_dir, capture_output=True, text=True)
        stamp = end.stdout.strip().split("=", 1)[1]  # "Jan  8 10:00:00 2027 GMT"
        moment = datetime.datetime.strptime(stamp, "%b %d %H:%M:%S %Y %Z")
        seconds = int(moment.replace(tzinfo=datetime.timezone.utc).timestamp())
        (cert_dir / f"{port}.end").write_text(str(seconds))


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True


def handler_for(context):
    class Handler(socketserver.BaseRequestHandler):
        def handle(self):
            try:
                self.request.settimeout(30)
                with context.wrap_socket(self.request, server_side=True) as tls:
                    head = b""
                    while b"\r\n\r\n" not in head and len(head) < 65536:
                        chunk = tls.recv(4096)
                        if not chunk:
                            return
                        head += chunk
                    body = b"<html><body>ok</body></html>\n"
                    tls.sendall(b"HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n"
                                b"Content-Length: " + str(len(body)).encode() +
                                b"\r\nConnection: close\r\n\r\n" + body)
            except (OSError, ssl.SSLError, ValueError):
                pass  # a client that rejects the certificate: the expected case for some

    return Handler


def main():
    cert_dir.mkdir(parents=True, exist_ok=True)
    make_certificates()
    servers = []
    for port, (name, _, _, _) in SERVERS.items():
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(cert_dir / f"{name}.pem", cert_dir / f"{name}.key")
        server = Server((HOST, port), handler_for(context))
        threading.Thread(target=server.serve_forever, daemon=True).start()
        servers.append(server)
    ready = os.environ.get("PEER_READY")
    if ready:
        pathlib.Path(ready).write_text(str(os.getpid()) + "\n")
    print("cert peer on", ", ".join(str(p) for p in SERVERS), "authority in", cert_dir,
          flush=True)
    time.sleep(LIFETIME_S)
    for server in servers:
        server.shutdown()
    return 0


if __name__ == "__main__":
    sys.exit(main())
