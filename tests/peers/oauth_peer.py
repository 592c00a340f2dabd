"""A local OAuth 2.0 authorization server for the sign-in tests, over HTTPS on 127.0.0.1.

    18600  the server, certificate for localhost from this peer's test authority
    18601  the same server, certificate from an authority nobody installed
    18602  the same server, certificate for another name (same authority)

The authorities are made here at start with openssl, as the TLS peer makes its own;
oauth/ca.der is what a test adds to the Windows trust store.

Endpoints:
    GET  /authorize  checks client_id, response_type=code, code_challenge_method=S256, a
                     redirect_uri on http://127.0.0.1:<port>/, and answers 302 to it with a
                     fresh code and the state
    POST /token      grant_type=authorization_code: the code once, the same client and
                     redirect_uri, SHA-256 of code_verifier = the challenge, and the secret
                     of a client that has one; grant_type=refresh_token: a refresh token
                     that this peer issued to that client and nobody revoked
    POST /revoke     token=...: revokes that refresh token (as Google's revocation does)

Clients: "ms-client" (public, as a Microsoft desktop registration) and "g-client" with
secret "g-secret" (as Google's desktop client).

A test steers the peer through files in $TOVREL_PEER_DIR/oauth/ (read at each request):
    mode-authorize   normal | wrongstate (the state comes back altered) | deny (error=)
    mode-token       normal | silent (never answers) | garbage (200, no JSON) |
                     huge (announces 1 GB and streams it) | endless (chunked, streams up to
                     1 GB) | trickle (the answer a byte a second, from its status line on,
                     for up to 2 minutes) | down (500) | deep (200, a token answer of 64,025
                     bytes whose extra member is nested 32,000 deep, within the size a client
                     takes)
    expires-in       the access tokens' life in seconds (3600)
    revoke-all       present: every refresh token issued so far is refused (invalid_grant)

and reads what it did in oauth/:
    issued.jsonl     one line per token answer: grant, client_id, issued_at (seconds since
                     1970), the scope asked for (Microsoft's requests name it; the Graph
                     peer takes a token only for its own), expires_in, access_token,
                     refresh_token (the tokens themselves,
                     so that an SMTP peer can take only a live access token in XOAUTH2 and
                     a test can check that they reached no other file)
    requests.log     one line per token request: grant and outcome, no secret
    agents.log       one line per token request: its User-Agent
    streams.log      one line per huge, endless or trickle answer once its connection has
                     ended: "<mode> sent=<bytes of the answer sent, head included>
                     open=<seconds from the request to the end>"; a trickle watches its
                     connection between bytes, so it sees a close within a second
    tokens.txt       every token issued since the peer started, one a line (access and
                     refresh alike); no test clears it, so that a scan after a whole run
                     of tests knows every token to look for

Writes $PEER_READY once it listens; ends itself after 30 minutes.
"""
import base64
import hashlib
import json
import os
import pathlib
import secrets
import select
import ssl
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

from https_peer import log, make_certificates, serve, server_context

HOST = "127.0.0.1"
PORTS = {18600: "good", 18601: "untrusted", 18602: "wrongname"}
CLIENTS = {"ms-client": None, "g-client": "g-secret"}
LIFETIME_SECONDS = 30 * 60
SILENT_SECONDS = 120
TRICKLE_SECONDS = 120
HUGE_BYTES = 1 << 30
MAX_BODY = 64 * 1024
DEEP_LEVELS = 32000
DEEP_ANSWER = '{"access_token":"A","x":' + "[" * DEEP_LEVELS + "]" * DEEP_LEVELS + "}"

peer_dir = pathlib.Path(os.environ.get("TOVREL_PEER_DIR", "."))
oauth_dir = peer_dir / "oauth"
state_lock = threading.Lock()
codes = {}           # code: (client_id, redirect_uri, challenge)
refresh_tokens = {}  # refresh token: client_id
revoked = set()


def control(name, default):
    try:
        return (oauth_dir / name).read_text().strip() or default
    except OSError:
        return default


def record(name, line):
    with state_lock, open(oauth_dir / name, "a") as out:
        out.write(line + "\n")


def challenge_of(verifier):
    digest = hashlib.sha256(verifier.encode("ascii")).digest()
    return base64.urlsafe_b64encode(digest).rstrip(b"=").decode("ascii")


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, format, *args):  # the request line holds codes: not logged
        pass

    def answer(self, status, body, content_type="application/json", headers=()):
        data = body.encode("utf-8") if isinstance(body, str) else body
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(data)))
        self.send_header("Cache-Control", "no-store")
        for name, value in headers:
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(data)

    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        if url.path != "/authorize":
            return self.answer(404, "{}")
        query = dict(urllib.parse.parse_qsl(url.query, keep_blank_values=True))
        client = query.get("client_id", "")
        redirect = query.get("redirect_uri", "")
        state = query.get("state", "")
        target = urllib.parse.urlsplit(redirect)
        if (client not in CLIENTS or query.get("response_type") != "code"
                or query.get("code_challenge_method") != "S256"
                or len(query.get("code_challenge", "")) != 43 or not state
                or target.scheme != "http" or target.hostname != HOST or not target.port
                or target.path != "/"):
            log("authorize refused")
            return self.answer(400, "bad authorization request", "text/plain")
        mode = control("mode-authorize", "normal")
        if mode == "deny":
            back = {"error": "access_denied", "error_description": "the user said no",
                    "state": state}
        else:
            code = secrets.token_urlsafe(24)
            with state_lock:
                codes[code] = (client, redirect, query["code_challenge"])
            back = {"code": code, "state": state + "x" if mode == "wrongstate" else state}
        log("authorize", mode)
        self.answer(302, "", "text/plain",
                    [("Location", redirect + "?" + urllib.parse.urlencode(back))])

    def do_POST(self):
        length = int(self.headers.get("Content-Length") or 0)
        if length > MAX_BODY:
            return self.answer(413, "{}")
        form = dict(urllib.parse.parse_qsl(self.rfile.read(length).decode("ascii", "replace")))
        path = urllib.parse.urlsplit(self.path).path
        if path == "/revoke":
            with state_lock:
                revoked.add(form.get("token", ""))
            record("requests.log", "revoke ok")
            return self.answer(200, "{}")
        if path != "/token":
            return self.answer(404, "{}")
        if self.headers.get("Content-Type", "").split(";")[0] != \
                "application/x-www-form-urlencoded":
            record("requests.log", "token wrong-content-type")
            return self.answer(400, json.dumps({"error": "invalid_request"}))
        mode = control("mode-token", "normal")
        grant = form.get("grant_type", "")
        record("agents.log", self.headers.get("User-Agent", ""))
        record("requests.log", f"{grant} mode-{mode}")
        if mode == "silent":
            time.sleep(SILENT_SECONDS)
            return
        if mode == "garbage":
            return self.answer(200, "<html><body>sign-in service unavailable{{{")
        if mode == "down":
            return self.answer(500, "<html>down</html>", "text/html")
        if mode == "deep":
            return self.answer(200, DEEP_ANSWER)
        if mode in ("huge", "endless"):
            return self.stream_huge(mode)
        if mode == "trickle":
            return self.trickle()
        error, tokens = self.grant(form, grant)
        record("requests.log", f"{grant} {error or 'ok'}")
        if error:
            status = 401 if error == "invalid_client" else 400
            return self.answer(status, json.dumps({"error": error,
                                                   "error_description": f"test peer: {error}"}))
        self.answer(200, json.dumps(tokens))

    def grant(self, form, grant):
        client = form.get("client_id", "")
        if client not in CLIENTS:
            return "invalid_client", None
        if CLIENTS[client] is not None and form.get("client_secret") != CLIENTS[client]:
            return "invalid_client", None
        with state_lock:
            if grant == "authorization_code":
                issued = codes.pop(form.get("code", ""), None)
                if issued is None:
                    return "invalid_grant", None
                if issued[0] != client or issued[1] != form.get("redirect_uri"):
                    return "invalid_grant", None
                if challenge_of(form.get("code_verifier", "")) != issued[2]:
                    return "invalid_grant", None
                refresh = "rt-" + secrets.token_urlsafe(24)
            elif grant == "refresh_token":
                old = form.get("refresh_token", "")
                if (refresh_tokens.get(old) != client or old in revoked
                        or (oauth_dir / "revoke-all").exists()):
                    return "invalid_grant", None
                # Microsoft hands out a new refresh token with each refresh; Google keeps it.
                refresh = "rt-" + secrets.token_urlsafe(24) if client == "ms-client" else None
            else:
                return "unsupported_grant_type", None
            if refresh:
                refresh_tokens[refresh] = client
        tokens = {"token_type": "Bearer", "access_token": "at-" + secrets.token_urlsafe(32),
                  "expires_in": int(control("expires-in", "3600"))}
        if refresh:
            tokens["refresh_token"] = refresh
        record("issued.jsonl", json.dumps({"grant": grant, "client_id": client,
                                           "issued_at": int(time.time()),
                                           "scope": form.get("scope", ""), **tokens}))
        for kind in ("access_token", "refresh_token"):
            if kind in tokens:
                record("tokens.txt", tokens[kind])
        return None, tokens

    def stream_huge(self, mode):
        started = time.monotonic()
        head = ("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                + (f"Content-Length: {HUGE_BYTES}\r\n" if mode == "huge"
                   else "Transfer-Encoding: chunked\r\n") + "\r\n").encode("ascii")
        chunk = b'{"access_token":"' + b"x" * 65000
        sent = 0
        try:
            self.connection.sendall(head)
            sent += len(head)
            while sent < HUGE_BYTES:
                data = chunk if mode == "huge" else b"%x\r\n%s\r\n" % (len(chunk), chunk)
                self.connection.sendall(data)
                sent += len(data)
                chunk = b"x" * 65000
        except OSError:
            log("huge answer ended by the client after", sent, "bytes")
        record("streams.log", f"{mode} sent={sent} open={time.monotonic() - started:.1f}")
        self.close_connection = True

    def trickle(self):
        started = time.monotonic()
        answer = (b"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                  b"Content-Length: 200\r\n\r\n" + b"{" + b" " * 198 + b"}")
        sent = 0
        try:
            for byte in answer:
                if time.monotonic() - started > TRICKLE_SECONDS:
                    break
                self.connection.sendall(bytes([byte]))
                sent += 1
                # The next byte a second later, unless the client has gone by then.
                readable, _, _ = select.select([self.connection], [], [], 1.0)
                if readable and not self.connection.recv(1024):
                    break
        except (OSError, ssl.SSLError):
            pass
        record("streams.log", f"trickle sent={sent} open={time.monotonic() - started:.1f}")
        self.close_connection = True


class Server(ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def __init__(self, port, certificate):
        super().__init__((HOST, port), Handler)
        self.context = server_context(oauth_dir, certificate)

    def finish_request(self, request, client_address):
        # The handshake in the connection's own thread: a client that never finishes it
        # holds nobody else.
        request.settimeout(30)
        try:
            tls = self.context.wrap_socket(request, server_side=True)
        except (OSError, ssl.SSLError) as error:
            log("handshake failed:", type(error).__name__)
            return
        tls.settimeout(SILENT_SECONDS + 30)
        self.RequestHandlerClass(tls, client_address, self)


def main():
    oauth_dir.mkdir(parents=True, exist_ok=True)
    for name in ("mode-authorize", "mode-token", "expires-in", "revoke-all", "issued.jsonl",
                 "requests.log", "streams.log", "agents.log", "tokens.txt"):
        (oauth_dir / name).unlink(missing_ok=True)
    make_certificates(oauth_dir, "OAuth", "login.tovrel.invalid")
    servers = [Server(port, certificate) for port, certificate in PORTS.items()]
    ports = ",".join(map(str, PORTS))
    return serve(servers, f"oauth peer on {HOST}:{ports}, authority in {oauth_dir}",
                 LIFETIME_SECONDS)


if __name__ == "__main__":
    sys.exit(main())
