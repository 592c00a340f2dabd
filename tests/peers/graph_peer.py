"""A local Microsoft Graph for the mail of login method 4, over HTTPS on 127.0.0.1.

    18700  the service, certificate for localhost from this peer's test authority
    18701  the same, certificate from an authority nobody installed
    18702  the same, certificate for another name (same authority)

The authorities are made here at start with openssl; graph/ca.der is what a test adds to the
Windows trust store.

Endpoints, checked as Graph checks them:
    POST /v1.0/me/sendMail   Authorization "Bearer <token>" with a live access token that the
                             OAuth peer (oauth_peer.py, same peer folder) issued for Graph's
                             Mail.Send (its issued.jsonl: the token, its scope, its life),
                             Content-Type text/plain, a body of base64 alone that decodes to
                             a MIME message with From, To and Subject; answers 202 with no
                             body, or as Graph refuses: 401 InvalidAuthenticationToken, 403
                             ErrorAccessDenied (a token without Mail.Send), 415 for another
                             content type, 400 ErrorMimeContentInvalidBase64String or
                             ErrorMimeContentInvalid
    GET  /v1.0/me            the same token check (User.Read), answers 200 with the user

Hostile services, by the address's path (what a test puts into GraphSendUrlN):
    /silent/...        reads the request, never answers (watches the connection for 2 minutes)
    /trickle/...       a 202 answer a byte a second, for up to 2 minutes
    /huge/...          200 announcing 1 GB, streamed until the client goes
    /redirect/...      302 to itself, every time
    /error500/...      500 with a body of 1 GB (chunked), streamed until the client goes
    /garbage/...       400 with a body that is no JSON, of a Graph-like start
A hostile request is not checked (nothing is saved of it) but counted in requests.log.

What it did, in graph/:
    mail/<n>.eml     the decoded MIME of each mail taken, <n>.json beside it: path, the
                     token's grant and scope (never the token itself), content type, From,
                     To, Subject
    requests.log     one line per request: method, path, status, and "token=live|dead|none"
    streams.log      one line per silent, trickle, huge or error500 connection once it
                     ended: "<mode> sent=<bytes> open=<seconds>"
Control files (read at each request): graph/mode-me "refuse" answers GET /v1.0/me with 401.

Writes $PEER_READY once it listens; ends itself after 30 minutes.
"""
import base64
import binascii
import email
import email.policy
import json
import os
import pathlib
import select
import ssl
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

from https_peer import make_certificates, serve, server_context

HOST = "127.0.0.1"
PORTS = {18700: "good", 18701: "untrusted", 18702: "wrongname"}
LIFETIME_SECONDS = 30 * 60
WATCH_SECONDS = 120
HUGE_BYTES = 1 << 30
MAX_BODY = 4 * 1024 * 1024
HOSTILE = ("silent", "trickle", "huge", "redirect", "error500", "garbage")

peer_dir = pathlib.Path(os.environ.get("TOVREL_PEER_DIR", "."))
graph_dir = peer_dir / "graph"
mail_dir = graph_dir / "mail"
oauth_issued = peer_dir / "oauth" / "issued.jsonl"
lock = threading.Lock()


def record(name, line):
    with lock, open(graph_dir / name, "a") as out:
        out.write(line + "\n")


def control(name, default):
    try:
        return (graph_dir / name).read_text().strip() or default
    except OSError:
        return default


def issued_token(token):
    """The OAuth peer's record of an access token, if it issued it and it still lives."""
    try:
        lines = oauth_issued.read_text().splitlines()
    except OSError:
        return None
    for line in lines:
        try:
            entry = json.loads(line)
        except ValueError:
            continue
        if entry.get("access_token") == token:
            if entry.get("issued_at", 0) + entry.get("expires_in", 0) < time.time():
                return None
            return entry
    return None


def graph_error(code, message):
    return json.dumps({"error": {"code": code, "message": message,
                                 "innerError": {"date": time.strftime("%Y-%m-%dT%H:%M:%S"),
                                                "request-id": "tovrel-test"}}})


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, format, *args):  # the headers hold the token: nothing is logged
        pass

    def answer(self, status, body="", content_type="application/json", headers=()):
        data = body.encode("utf-8")
        self.send_response(status)
        if data:
            self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(data)))
        for name, value in headers:
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(data)

    def read_body(self):
        length = int(self.headers.get("Content-Length") or 0)
        if length > MAX_BODY:
            return None
        return self.rfile.read(length)

    def token(self, needed):
        """The token's record when it is live and carries `needed`; else the refusal sent."""
        authorization = self.headers.get("Authorization", "")
        if not authorization.startswith("Bearer ") or len(authorization) <= 7:
            return None, (401, graph_error("InvalidAuthenticationToken",
                                           "Access token is empty."), "none")
        entry = issued_token(authorization[7:])
        if entry is None:
            return None, (401, graph_error("InvalidAuthenticationToken",
                                           "Lifetime validation failed, the token is expired."),
                          "dead")
        if needed not in entry.get("scope", "").split():
            return None, (403, graph_error("ErrorAccessDenied", "Access is denied. Check "
                                           "credentials and try again."), "live")
        return entry, None

    def refuse(self, refusal, path):
        status, body, state = refusal
        record("requests.log", f"{self.command} {path} {status} token={state}")
        self.answer(status, body)

    def hostile(self):
        parts = self.path.split("/")
        return parts[1] if len(parts) > 2 and parts[1] in HOSTILE else None

    def do_GET(self):
        path = self.path.split("?")[0]
        if self.hostile():
            return self.misbehave(self.hostile(), path)
        if path != "/v1.0/me":
            record("requests.log", f"GET {path} 404 token=-")
            return self.answer(404, graph_error("ResourceNotFound", "Resource not found."))
        entry, refusal = self.token("https://graph.microsoft.com/User.Read")
        if refusal:
            return self.refuse(refusal, path)
        if control("mode-me", "normal") == "refuse":
            return self.refuse((401, graph_error("InvalidAuthenticationToken",
                                                 "Access token has been revoked."), "live"),
                               path)
        record("requests.log", f"GET {path} 200 token=live")
        self.answer(200, json.dumps({"displayName": "Tovrel test", "mail": "watch@tovrel.test",
                                     "userPrincipalName": "watch@tovrel.test"}))

    def do_POST(self):
        path = self.path.split("?")[0]
        mode = self.hostile()
        if mode:
            self.read_body()
            return self.misbehave(mode, path)
        body = self.read_body()
        if path != "/v1.0/me/sendMail":
            record("requests.log", f"POST {path} 404 token=-")
            return self.answer(404, graph_error("ResourceNotFound", "Resource not found."))
        if body is None:
            record("requests.log", f"POST {path} 413 token=-")
            return self.answer(413, graph_error("RequestEntityTooLarge", "Too large."))
        entry, refusal = self.token("https://graph.microsoft.com/Mail.Send")
        if refusal:
            return self.refuse(refusal, path)
        content_type = self.headers.get("Content-Type", "")
        if content_type.split(";")[0].strip().lower() != "text/plain":
            return self.refuse((415, graph_error("UnsupportedMediaType",
                                                 "Content-Type must be text/plain for MIME."),
                                "live"), path)
        try:
            mime = base64.b64decode(body, validate=True)
        except (binascii.Error, ValueError):
            return self.refuse((400, graph_error("ErrorMimeContentInvalidBase64String",
                                                 "Invalid base64 string for MIME content."),
                                "live"), path)
        message = email.message_from_bytes(mime, policy=email.policy.default)
        if not mime.endswith(b"\r\n") or any(message[name] is None
                                            for name in ("From", "To", "Subject")):
            return self.refuse((400, graph_error("ErrorMimeContentInvalid",
                                                 "The MIME content is invalid."), "live"), path)
        with lock:
            mail_dir.mkdir(parents=True, exist_ok=True)
            number = len(list(mail_dir.glob("*.eml"))) + 1
            (mail_dir / f"{number}.eml").write_bytes(mime)
            (mail_dir / f"{number}.json").write_text(json.dumps({
                "path": path, "grant": entry.get("grant"), "scope": entry.get("scope"),
                "content_type": content_type, "from": str(message["From"]),
                "to": str(message["To"]), "subject": str(message["Subject"])}))
        record("requests.log", f"POST {path} 202 token=live")
        self.answer(202)

    def misbehave(self, mode, path):
        record("requests.log", f"{self.command} {path} {mode} token=-")
        started = time.monotonic()
        sent = 0
        try:
            if mode == "redirect":
                return self.answer(302, "", headers=[("Location", "https://localhost:18700"
                                                      + self.path)])
            if mode == "garbage":
                return self.answer(400, '{"error":{"code":"Err\x01or", "message":[[[{{{ <html>')
            if mode == "silent":
                sent = self.watch(started, b"", 0)
            elif mode == "trickle":
                sent = self.watch(started, b"HTTP/1.1 202 Accepted\r\nContent-Length: 0\r\n\r\n",
                                  1.0)
            elif mode in ("huge", "error500"):
                sent = self.flood(mode)
        except (OSError, ssl.SSLError):
            pass
        record("streams.log", f"{mode} sent={sent} open={time.monotonic() - started:.1f}")
        self.close_connection = True

    def watch(self, started, answer, pause):
        """Sends `answer` a byte each `pause` seconds (nothing when empty) while the client
        stays, for up to WATCH_SECONDS; the bytes sent."""
        sent = 0
        while time.monotonic() - started < WATCH_SECONDS:
            if sent < len(answer):
                self.connection.sendall(answer[sent:sent + 1])
                sent += 1
            readable, _, _ = select.select([self.connection], [], [], pause or 1.0)
            if readable and not self.connection.recv(1024):
                break
        return sent

    def flood(self, mode):
        status = "200 OK" if mode == "huge" else "500 Internal Server Error"
        head = (f"HTTP/1.1 {status}\r\nContent-Type: application/json\r\n"
                + (f"Content-Length: {HUGE_BYTES}\r\n" if mode == "huge"
                   else "Transfer-Encoding: chunked\r\n") + "\r\n").encode("ascii")
        chunk = b'{"error":{"code":"' + b"x" * 65000
        self.connection.sendall(head)
        sent = len(head)
        while sent < HUGE_BYTES:
            data = chunk if mode == "huge" else b"%x\r\n%s\r\n" % (len(chunk), chunk)
            self.connection.sendall(data)
            sent += len(data)
            chunk = b"x" * 65000
        return sent


class Server(ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def __init__(self, port, certificate):
        super().__init__((HOST, port), Handler)
        self.context = server_context(graph_dir, certificate)

    def finish_request(self, request, client_address):
        # The handshake in the connection's own thread: a client that never finishes it
        # holds nobody else.
        request.settimeout(30)
        try:
            tls = self.context.wrap_socket(request, server_side=True)
        except (OSError, ssl.SSLError) as error:
            record("requests.log", f"- - handshake-failed {type(error).__name__}")
            return
        tls.settimeout(WATCH_SECONDS + 30)
        self.RequestHandlerClass(tls, client_address, self)


def main():
    graph_dir.mkdir(parents=True, exist_ok=True)
    for name in ("requests.log", "streams.log", "mode-me"):
        (graph_dir / name).unlink(missing_ok=True)
    make_certificates(graph_dir, "Graph", "graph.tovrel.invalid")
    servers = [Server(port, certificate) for port, certificate in PORTS.items()]
    ports = ",".join(map(str, PORTS))
    return serve(servers, f"graph peer on {HOST}:{ports}, authority in {graph_dir}",
                 LIFETIME_SECONDS)


if __name__ == "__main__":
    sys.exit(main())
