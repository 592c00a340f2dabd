"""TLS peers for the mail tests: ports 25, 465 and 587 on 127.0.0.1, inside the test's
network namespace (binding them needs it, as root).

The mail client picks TLS by the port number alone, so every TLS case must be served on 465
or 587 of 127.0.0.1 (the name "localhost", which the certificates carry), and the plain
case on 25 itself. One listener holds each of the three ports and behaves, for each connection it accepts, as the file
$TOVREL_PEER_DIR/tls/mode-<port> says when the connection comes in (a test writes it first):

    relay                  bytes both ways to this peer's own aiosmtpd for that port (the
                           default): implicit TLS behind 465, STARTTLS required behind 587;
                           port 25 has none behind it and is silent by default
    plain PORT             bytes both ways to 127.0.0.1:PORT, untouched
    tls CERT PORT          TLS from the first byte with certificate CERT; the clear text both
                           ways to 127.0.0.1:PORT (a test's scripted server, which records it)
    starttls CERT PORT     clear text both ways to PORT until the client sent STARTTLS and
                           PORT answered it with 220; then TLS with CERT, clear text behind
    silent                 accepts and never sends a byte
    open CERT              bytes both ways to an aiosmtpd that takes mail without a login
                           (a relay): CERT "none" offers no STARTTLS, "good" or "untrusted"
                           offers it with that certificate
    tlsauth                bytes both ways to an aiosmtpd that offers STARTTLS (certificate
                           good) and AUTH only inside it, as a relay on 25 that takes no login
                           in clear: AUTH LOGIN before STARTTLS is refused (538), and no mail
                           is taken without a login; its mail is saved as port 25's

CERT is one of: good (localhost and 127.0.0.1, from the test authority), wrongname (another
name, same authority), expired (same authority, expired), untrusted (an authority nobody
installed). The test authority is made here at start with openssl: tls/ca.der is what a test
adds to the Windows trust store.

aiosmtpd takes mail only after a login with the account below (the same as smtp_peer.py)
and saves each message as $TOVREL_PEER_DIR/tls_mail/<n>.eml with <n>.json beside it (which
port it came through, envelope, login name). Nothing relayed is logged: the clear text holds
the password's Base64 form. The server name that the last client asked for in its TLS hello
(SNI) is kept in tls/last-sni. Writes $PEER_READY once it listens; ends itself after 30 minutes.
"""
import json
import os
import pathlib
import select
import socket
import ssl
import subprocess
import sys
import threading
import time

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult, LoginPassword

HOST = "127.0.0.1"
FRONT_PORTS = (25, 465, 587)
BEHIND = {465: 18465, 587: 18587}  # this peer's aiosmtpd servers
OPEN_BEHIND = {"none": 18125, "good": 18126, "untrusted": 18127}  # relays: no login
TLS_AUTH_BEHIND = 18525  # login inside STARTTLS only
USER = b"tovrel-test"
PASSWORD = b"Pell-quin-7"
LIFETIME_SECONDS = 30 * 60
WAIT_SECONDS = 60  # any one wait of a connection (handshake, silence)

peer_dir = pathlib.Path(os.environ.get("TOVREL_PEER_DIR", "."))
tls_dir = peer_dir / "tls"
mail_dir = peer_dir / "tls_mail"


def log(*words):
    print(time.strftime("%H:%M:%S"), *words, flush=True)


def openssl(*args):
    subprocess.run(["openssl", *args], check=True, cwd=tls_dir,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def make_certificates():
    """A test authority, a second one that nobody trusts, and the four server certificates."""
    for ca in ("ca", "otherca"):
        openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", f"{ca}.key",
                "-out", f"{ca}.pem", "-days", "3", "-subj", f"/CN=Tovrel test {ca}",
                "-addext", "basicConstraints=critical,CA:TRUE",
                "-addext", "keyUsage=critical,keyCertSign,cRLSign")
    openssl("x509", "-in", "ca.pem", "-outform", "der", "-out", "ca.der")
    servers = {  # name: (authority, names, days)
        "good": ("ca", "DNS:localhost,IP:127.0.0.1", "3"),
        "wrongname": ("ca", "DNS:mail.tovrel.invalid", "3"),
        "expired": ("ca", "DNS:localhost,IP:127.0.0.1", "-1"),  # ended a day before it began
        "untrusted": ("otherca", "DNS:localhost,IP:127.0.0.1", "3"),
    }
    for name, (ca, names, days) in servers.items():
        (tls_dir / f"{name}.ext").write_text(
            f"subjectAltName={names}\nbasicConstraints=CA:FALSE\n"
            "keyUsage=digitalSignature,keyEncipherment\nextendedKeyUsage=serverAuth\n")
        openssl("req", "-newkey", "rsa:2048", "-nodes", "-keyout", f"{name}.key",
                "-out", f"{name}.csr", "-subj", f"/CN={name}")
        openssl("x509", "-req", "-in", f"{name}.csr", "-CA", f"{ca}.pem", "-CAkey", f"{ca}.key",
                "-CAcreateserial", "-out", f"{name}.pem", "-days", days,
                "-extfile", f"{name}.ext")


def record_server_name(sock, name, context):
    """The name the client asked for (SNI), for the tests: tls/last-sni."""
    (tls_dir / "last-sni").write_text(name or "")


def server_context(name):
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.minimum_version = ssl.TLSVersion.TLSv1_2
    context.load_cert_chain(tls_dir / f"{name}.pem", tls_dir / f"{name}.key")
    context.sni_callback = record_server_name
    return context


# --- aiosmtpd behind the two ports -------------------------------------------------------

def authenticator(server, session, envelope, mechanism, auth_data):
    ok = (isinstance(auth_data, LoginPassword)
          and auth_data.login == USER and auth_data.password == PASSWORD)
    # handled=False: a refusal is answered with 535 (aiosmtpd's default answers nothing).
    return AuthResult(success=ok, handled=False, auth_data=auth_data.login if ok else None)


class SaveEachMessage:
    def __init__(self, port):
        self.port = port

    async def handle_DATA(self, server, session, envelope):
        with save_lock:
            numbers = [int(p.stem) for p in mail_dir.glob("*.eml") if p.stem.isdigit()]
            n = max(numbers, default=0) + 1
            (mail_dir / f"{n}.eml").write_bytes(envelope.original_content)
        login = session.auth_data if session.authenticated else None
        info = {
            "port": self.port,
            # STARTTLS marks the session; implicit TLS shows only on the transport.
            "tls": (session.ssl is not None
                    or server.transport.get_extra_info("sslcontext") is not None),
            "mail_from": envelope.mail_from,
            "rcpt_tos": envelope.rcpt_tos,
            "login": login.decode("latin-1") if isinstance(login, bytes) else None,
        }
        (mail_dir / f"{n}.json").write_text(json.dumps(info))
        return "250 2.0.0 Ok: saved"


save_lock = threading.Lock()


def start_mail_servers():
    implicit = Controller(SaveEachMessage(465), hostname=HOST, port=BEHIND[465],
                          ssl_context=server_context("good"), authenticator=authenticator,
                          auth_required=True, auth_require_tls=False)
    starttls = Controller(SaveEachMessage(587), hostname=HOST, port=BEHIND[587],
                          tls_context=server_context("good"), require_starttls=True,
                          authenticator=authenticator, auth_required=True,
                          auth_require_tls=True)
    relays = [Controller(SaveEachMessage(port), hostname=HOST, port=port,
                         tls_context=None if cert == "none" else server_context(cert),
                         require_starttls=False, auth_required=False)
              for cert, port in OPEN_BEHIND.items()]
    tls_auth = Controller(SaveEachMessage(25), hostname=HOST, port=TLS_AUTH_BEHIND,
                          tls_context=server_context("good"), require_starttls=False,
                          authenticator=authenticator, auth_required=True,
                          auth_require_tls=True)
    implicit.start()
    starttls.start()
    tls_auth.start()
    for relay in relays:
        relay.start()
    return [implicit, starttls, tls_auth, *relays]


# --- the front listeners -----------------------------------------------------------------

def read_mode(port):
    try:
        words = (tls_dir / f"mode-{port}").read_text().split()
    except OSError:
        words = []
    return words or (["relay"] if port in BEHIND else ["silent"])


def connect_behind(port):
    return socket.create_connection((HOST, port), timeout=WAIT_SECONDS)


def readable(sock, wait):
    if isinstance(sock, ssl.SSLSocket) and sock.pending():
        return True
    return bool(select.select([sock], [], [], wait)[0])


def pump(client, behind, watch_starttls=None):
    """Moves bytes both ways until either side closes. With watch_starttls (a certificate
    name), the client's side turns to TLS once it sent STARTTLS and `behind` answered 220."""
    sent_starttls = False
    client_line = b""
    reply = b""
    deadline = time.monotonic() + LIFETIME_SECONDS
    while time.monotonic() < deadline:
        ready = [s for s in (client, behind) if readable(s, 0)]
        if not ready:
            ready = select.select([client, behind], [], [], 1.0)[0]
        for sock in ready:
            try:
                data = sock.recv(65536)
            except ssl.SSLWantReadError:
                continue
            except OSError:
                return client
            if not data:
                return client
            if sock is client:
                behind.sendall(data)
                if watch_starttls and not sent_starttls:
                    client_line += data
                    sent_starttls = any(line.strip().upper() == b"STARTTLS"
                                        for line in client_line.split(b"\r\n"))
                    client_line = client_line[-64:]
            else:
                client.sendall(data)
                if watch_starttls and sent_starttls:
                    reply += data
                    if b"\r\n" in reply:
                        if reply.startswith(b"220"):
                            client.settimeout(WAIT_SECONDS)
                            client = server_context(watch_starttls).wrap_socket(
                                client, server_side=True)
                            client.settimeout(None)
                            log("starttls handshake done", client.version())
                        watch_starttls = None
                        break  # `ready` names the socket that was just replaced
    return client


def serve(client, port):
    mode = read_mode(port)
    log("connection on", port, "mode", " ".join(mode))
    behind = None
    try:
        if mode[0] == "silent":
            client.settimeout(WAIT_SECONDS)
            while client.recv(65536):
                pass
        elif mode[0] == "relay":
            behind = connect_behind(BEHIND[port])
            client = pump(client, behind)
        elif mode[0] == "open":
            behind = connect_behind(OPEN_BEHIND[mode[1]])
            client = pump(client, behind)
        elif mode[0] == "tlsauth":
            behind = connect_behind(TLS_AUTH_BEHIND)
            client = pump(client, behind)
        elif mode[0] == "plain":
            behind = connect_behind(int(mode[1]))
            client = pump(client, behind)
        elif mode[0] == "tls":
            client.settimeout(WAIT_SECONDS)
            client = server_context(mode[1]).wrap_socket(client, server_side=True)
            client.settimeout(None)
            log("handshake done", client.version())
            behind = connect_behind(int(mode[2]))
            client = pump(client, behind)
        elif mode[0] == "starttls":
            behind = connect_behind(int(mode[2]))
            client = pump(client, behind, watch_starttls=mode[1])
        else:
            log("unknown mode")
    except (OSError, ssl.SSLError) as error:
        log("connection on", port, "ended:", type(error).__name__, error)
    finally:
        for sock in (client, behind):
            if sock is not None:
                try:
                    sock.close()
                except OSError:
                    pass
        log("connection on", port, "closed")


def listen(port):
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind((HOST, port))
    listener.listen(16)

    def accept_loop():
        while True:
            client, _ = listener.accept()
            threading.Thread(target=serve, args=(client, port), daemon=True).start()

    threading.Thread(target=accept_loop, daemon=True).start()
    return listener


def main():
    tls_dir.mkdir(parents=True, exist_ok=True)
    mail_dir.mkdir(parents=True, exist_ok=True)
    for port in FRONT_PORTS:
        (tls_dir / f"mode-{port}").unlink(missing_ok=True)
    make_certificates()
    servers = start_mail_servers()
    listeners = [listen(port) for port in FRONT_PORTS]
    try:
        ready = os.environ.get("PEER_READY")
        if ready:
            pathlib.Path(ready).write_text(str(os.getpid()))
        log(f"tls peer on {HOST}:465 and :587, authority in {tls_dir}, mail in {mail_dir}")
        time.sleep(LIFETIME_SECONDS)
    finally:
        for listener in listeners:
            listener.close()
        for server in servers:
            server.stop()
    return 0


if __name__ == "__main__":
    sys.exit(main())
