"""What the HTTPS peers (oauth, graph, chat) share: their test authorities and certificates,
the TLS context of a port, and the serving of their ports until the peer's lifetime ends.

Each peer makes two authorities in its own folder at start: "ca", whose ca.der a test adds to
the Windows trust store, and "otherca", which nobody installs; and three server certificates:
"good" (localhost, from ca), "untrusted" (localhost, from otherca) and "wrongname" (another
name, from ca).
"""
import os
import pathlib
import ssl
import subprocess
import threading
import time


def log(*words):
    print(time.strftime("%H:%M:%S"), *words, flush=True)


def make_certificates(folder, label, wrong_name):
    """The authorities and certificates in `folder`; `label` names the authorities ("Tovrel
    <label> test ca"), `wrong_name` is the DNS name of the "wrongname" certificate."""
    def openssl(*args):
        subprocess.run(["openssl", *args], check=True, cwd=folder,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    for ca in ("ca", "otherca"):
        openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", f"{ca}.key",
                "-out", f"{ca}.pem", "-days", "3", "-subj", f"/CN=Tovrel {label} test {ca}",
                "-addext", "basicConstraints=critical,CA:TRUE",
                "-addext", "keyUsage=critical,keyCertSign,cRLSign")
    openssl("x509", "-in", "ca.pem", "-outform", "der", "-out", "ca.der")
    servers = {"good": ("ca", "DNS:localhost"), "untrusted": ("otherca", "DNS:localhost"),
               "wrongname": ("ca", f"DNS:{wrong_name}")}
    for name, (ca, names) in servers.items():
        (pathlib.Path(folder) / f"{name}.ext").write_text(
            f"subjectAltName={names}\nbasicConstraints=CA:FALSE\n"
            "keyUsage=digitalSignature,keyEncipherment\nextendedKeyUsage=serverAuth\n")
        openssl("req", "-newkey", "rsa:2048", "-nodes", "-keyout", f"{name}.key",
                "-out", f"{name}.csr", "-subj", f"/CN={name}")
        openssl("x509", "-req", "-in", f"{name}.csr", "-CA", f"{ca}.pem", "-CAkey", f"{ca}.key",
                "-CAcreateserial", "-out", f"{name}.pem", "-days", "3",
                "-extfile", f"{name}.ext")


def server_context(folder, certificate):
    """A TLS 1.2+ server context with one of make_certificates's certificates."""
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.minimum_version = ssl.TLSVersion.TLSv1_2
    context.load_cert_chain(pathlib.Path(folder) / f"{certificate}.pem",
                            pathlib.Path(folder) / f"{certificate}.key")
    return context


def serve(servers, what, lifetime_seconds):
    """Serves every server on a thread of its own, tells peer.sh it is ready (PEER_READY), and
    returns once the peer's lifetime is over."""
    for server in servers:
        threading.Thread(target=server.serve_forever, daemon=True).start()
    ready = os.environ.get("PEER_READY")
    if ready:
        pathlib.Path(ready).write_text(str(os.getpid()))
    log(what)
    time.sleep(lifetime_seconds)
    return 0
