#!/usr/bin/env python3
"""Chat and webhook services for the chat tests, on 127.0.0.1 only.

    18710  HTTPS, certificate for localhost from this peer's test authority
    18711  plain HTTP (the webhook kind may post to http://)
    18712  HTTPS, certificate from an authority nobody installed
    18713  HTTPS, certificate for another name (same authority)

The authorities are made here at start with openssl; chat/ca.der is what a test adds to the
Windows trust store. Every port serves the same paths; each post is checked as its service
would check it, and answered as that service answers:

    POST /teams/<key>        a message with one Adaptive Card attachment ("type" "message",
                             contentType application/vnd.microsoft.card.adaptive, a card of
                             type AdaptiveCard, version "1.4", a body of TextBlocks with text):
                             202
    POST /slack/<key>        {"text": a string}: 200 "ok"
    POST /gchat/<key>        {"text": a string}: 200 with the message as JSON
    POST /discord/<key>      {"content": a string of at most 2,000 characters}: 204
    POST /chatwork/v2/rooms/<room>/messages
                             header X-ChatWorkToken, a form with the one field "body": 200
                             {"message_id": ...}; no token: 401
    POST /webhook/<key>      a JSON object of exactly event, target, kind, address, time (ISO
                             8601 with its offset), cause, text, all strings: 200
    POST /limited/<key>      429 with "Retry-After: 1" the first time for a key, then as /slack/
    POST /hostile/silent     never answers (for 120 s)
    POST /hostile/trickle    a byte a second, from the status line on (for 120 s)
    POST /hostile/huge       a 1 GB answer with its Content-Length, streamed
    POST /hostile/redirect   302 to itself, every time
    POST /hostile/error      500 with a chunked body of up to 1 GB
    POST /hostile/garbage    bytes that are no HTTP, then the close

A post that breaks its service's rules is answered 400 and recorded with what was wrong.
Records in $TOVREL_PEER_DIR/chat/:
    posts.jsonl     one line per post: port, service, problems (empty when it was right), and
                    what it carried (event, text, target, kind, address, time, cause, the
                    card's texts, whether a bearer or token header came)
    streams.log     one line per hostile answer once its connection ended: "<mode>
                    sent=<bytes> open=<seconds>"
    secrets.txt     every key of a path and every token that came, one a line, for the scan
                    that looks for them in clear where the program keeps its files

Writes $PEER_READY once it listens; ends itself after 30 minutes.
"""
import datetime
import json
import os
import pathlib
import re
import select
import ssl
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

from https_peer import log, make_certificates, serve, server_context

HOST = "127.0.0.1"
PORTS = {18710: "good", 18711: None, 18712: "untrusted", 18713: "wrongname"}
LIFETIME_SECONDS = 30 * 60
HOSTILE_SECONDS = 120
HUGE_BYTES = 1 << 30
MAX_BODY = 256 * 1024
ISO_TIME = re.compile(r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d$")
WEBHOOK_FIELDS = {"event", "target", "kind", "address", "time", "cause", "text"}
EVENTS = {"down", "up", "certificate", "gap", "account", "delivery", "unexamined", "reminder",
          "summary", "unstable", "test"}

peer_dir = pathlib.Path(os.environ.get("TOVREL_PEER_DIR", "."))
chat_dir = peer_dir / "chat"
lock = threading.Lock()
limited = set()


def record(name, line):
    with lock, open(chat_dir / name, "a", encoding="utf-8") as out:
        out.write(line + "\n")


def strict_json(data):
    """The body as a service's parser takes it: UTF-8, one JSON value, no NaN; else None."""
    def no_constant(name):
        raise ValueError(name)
    try:
        return json.loads(data.decode("utf-8", "strict"), parse_constant=no_constant)
    except (UnicodeDecodeError, ValueError):
        return None


def check_teams(value, seen):
    problems = []
    if not isinstance(value, dict) or value.get("type") != "message":
        return ["not a message"]
    attachments = value.get("attachments")
    if not isinstance(attachments, list) or len(attachments) != 1:
        return ["not one attachment"]
    attachment = attachments[0]
    if attachment.get("contentType") != "application/vnd.microsoft.card.adaptive":
        problems.append("contentType")
    card = attachment.get("content")
    if not isinstance(card, dict):
        return problems + ["no card"]
    if card.get("type") != "AdaptiveCard":
        problems.append("card type")
    if card.get("version") != "1.4":
        problems.append("card version")
    body = card.get("body")
    if not isinstance(body, list) or not body:
        return problems + ["no card body"]
    texts = []
    for block in body:
        if not isinstance(block, dict) or block.get("type") != "TextBlock" or \
                not isinstance(block.get("text"), str):
            problems.append("an element that is no TextBlock with text")
            continue
        texts.append(block["text"])
    seen["card"] = texts
    seen["text"] = "\n".join(texts)
    return problems


def check_text(value, field, seen, most=None):
    if not isinstance(value, dict) or not isinstance(value.get(field), str):
        return [f"no {field}"]
    seen["text"] = value[field]
    if most is not None and len(value[field]) > most:
        return [f"{field} longer than {most}"]
    return []


def check_webhook(value, seen):
    if not isinstance(value, dict):
        return ["not an object"]
    problems = []
    if set(value) != WEBHOOK_FIELDS:
        problems.append("fields " + ",".join(sorted(value)))
    for name in WEBHOOK_FIELDS:
        if not isinstance(value.get(name), str):
            problems.append(f"{name} not a string")
    seen.update({name: value.get(name) for name in WEBHOOK_FIELDS})
    if value.get("event") not in EVENTS:
        problems.append("event")
    if not ISO_TIME.match(str(value.get("time"))):
        problems.append("time")
    else:
        try:
            datetime.datetime.fromisoformat(value["time"])
        except ValueError:
            problems.append("time")
    return problems


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, format, *args):  # paths hold keys: not logged
        pass

    def answer(self, status, body=b"", content_type="application/json", headers=()):
        data = body.encode("utf-8") if isinstance(body, str) else body
        self.send_response(status)
        if status != 204:
            self.send_header("Content-Type", content_type)
            self.send_header("Content-Length", str(len(data)))
        for name, value in headers:
            self.send_header(name, value)
        self.end_headers()
        if status != 204:
            self.wfile.write(data)

    def do_GET(self):
        self.answer(405, "{}")

    def do_POST(self):
        path = urllib.parse.urlsplit(self.path).path
        parts = [p for p in path.split("/") if p]
        if parts[:1] == ["hostile"] and len(parts) == 2:
            return self.hostile(parts[1])
        length = int(self.headers.get("Content-Length") or 0)
        if length > MAX_BODY:
            return self.answer(413, "{}")
        data = self.rfile.read(length)
        service = parts[0] if parts else ""
        seen = {}
        problems = []
        token = self.headers.get("X-ChatWorkToken")
        bearer = self.headers.get("Authorization")
        if service in ("teams", "slack", "gchat", "discord", "webhook", "limited"):
            if len(parts) != 2:
                return self.answer(404, "{}")
            record("secrets.txt", parts[1])
            if self.headers.get("Content-Type", "").split(";")[0].strip() != "application/json":
                problems.append("content type")
            value = strict_json(data)
            if value is None:
                problems.append("no well-formed JSON")
            elif service == "teams":
                problems += check_teams(value, seen)
            elif service in ("slack", "limited", "gchat"):
                problems += check_text(value, "text", seen)
            elif service == "discord":
                problems += check_text(value, "content", seen, 2000)
            else:
                problems += check_webhook(value, seen)
        elif service == "chatwork":
            if len(parts) != 5 or parts[1:3] != ["v2", "rooms"] or parts[4] != "messages":
                return self.answer(404, "{}")
            if self.headers.get("Content-Type", "").split(";")[0].strip() != \
                    "application/x-www-form-urlencoded":
                problems.append("content type")
            try:
                form = urllib.parse.parse_qs(data.decode("ascii", "strict"),
                                             keep_blank_values=True, strict_parsing=True,
                                             encoding="utf-8", errors="strict")
            except (UnicodeDecodeError, ValueError):
                form = None
            if form is None or set(form) != {"body"} or len(form["body"]) != 1:
                problems.append("not one form field body")
            else:
                seen["text"] = form["body"][0]
            if token:
                record("secrets.txt", token)
        else:
            return self.answer(404, "{}")
        if bearer and bearer.startswith("Bearer "):
            record("secrets.txt", bearer[7:])
        entry = {"port": self.server.server_address[1], "service": service,
                 "problems": problems, "token": bool(token), "bearer": bool(bearer), **seen}
        record("posts.jsonl", json.dumps(entry, ensure_ascii=False))
        log("post", service, "problems:", problems)
        if problems:
            return self.answer(400, json.dumps({"problems": problems}))
        if service == "chatwork" and not token:
            return self.answer(401, json.dumps({"errors": ["Invalid API token"]}))
        if service == "limited":
            with lock:
                first = parts[1] not in limited
                limited.add(parts[1])
            if first:
                return self.answer(429, "{}", headers=[("Retry-After", "1")])
        if service == "teams":
            return self.answer(202, "")
        if service == "discord":
            return self.answer(204)
        if service == "slack" or service == "limited":
            return self.answer(200, "ok", "text/plain")
        if service == "chatwork":
            return self.answer(200, json.dumps({"message_id": "1"}))
        return self.answer(200, json.dumps({"ok": True}))

    def hostile(self, mode):
        length = int(self.headers.get("Content-Length") or 0)
        if 0 < length <= MAX_BODY:
            self.rfile.read(length)
        started = time.monotonic()
        sent = 0
        connection = self.connection
        try:
            if mode == "silent":
                self.wait_gone(HOSTILE_SECONDS)
            elif mode == "trickle":
                answer = b"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n" + b"x" * 100
                for byte in answer:
                    if time.monotonic() - started > HOSTILE_SECONDS:
                        break
                    connection.sendall(bytes([byte]))
                    sent += 1
                    if self.wait_gone(1.0):
                        break
            elif mode == "huge":
                connection.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                                   b"Content-Length: %d\r\n\r\n" % HUGE_BYTES)
                chunk = b"x" * 65536
                while sent < HUGE_BYTES:
                    connection.sendall(chunk)
                    sent += len(chunk)
            elif mode == "redirect":
                data = (b"HTTP/1.1 302 Found\r\nLocation: " + self.path.encode("ascii") +
                        b"\r\nContent-Length: 0\r\n\r\n")
                connection.sendall(data)
                sent += len(data)
            elif mode == "error":
                connection.sendall(b"HTTP/1.1 500 Internal Server Error\r\n"
                                   b"Transfer-Encoding: chunked\r\n\r\n")
                chunk = b"%x\r\n%s\r\n" % (65536, b"E" * 65536)
                while sent < HUGE_BYTES:
                    connection.sendall(chunk)
                    sent += len(chunk)
            elif mode == "garbage":
                data = b"\x00\xff<html>{{{ not an answer \x1b[0m" * 40
                connection.sendall(data)
                sent += len(data)
        except (OSError, ssl.SSLError):
            pass
        record("streams.log", f"{mode} sent={sent} open={time.monotonic() - started:.1f}")
        record("posts.jsonl", json.dumps({"port": self.server.server_address[1],
                                          "service": "hostile", "mode": mode, "problems": []}))
        self.close_connection = True

    def wait_gone(self, seconds):
        """True once the client has closed its end (or broken it), waiting at most seconds."""
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            readable, _, _ = select.select([self.connection], [], [], min(1.0, end - time.monotonic()))
            if readable:
                try:
                    if not self.connection.recv(1024):
                        return True
                except (OSError, ssl.SSLError):
                    return True
        return False


class Server(ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def __init__(self, port, certificate):
        super().__init__((HOST, port), Handler)
        self.context = None
        if certificate:
            self.context = server_context(chat_dir, certificate)

    def finish_request(self, request, client_address):
        # The handshake in the connection's own thread: a client that never finishes it holds
        # nobody else.
        request.settimeout(30)
        if self.context:
            try:
                request = self.context.wrap_socket(request, server_side=True)
            except (OSError, ssl.SSLError) as error:
                log("handshake failed:", type(error).__name__)
                record("posts.jsonl", json.dumps({"port": self.server_address[1],
                                                  "service": "handshake", "problems": []}))
                return
        request.settimeout(HOSTILE_SECONDS + 30)
        self.RequestHandlerClass(request, client_address, self)


def main():
    chat_dir.mkdir(parents=True, exist_ok=True)
    for name in ("posts.jsonl", "streams.log", "secrets.txt"):
        (chat_dir / name).unlink(missing_ok=True)
    make_certificates(chat_dir, "chat", "chat.tovrel.invalid")
    servers = [Server(port, certificate) for port, certificate in PORTS.items()]
    ports = ",".join(map(str, PORTS))
    return serve(servers, f"chat peer on {HOST}:{ports}, authority in {chat_dir}",
                 LIFETIME_SECONDS)


if __name__ == "__main__":
    sys.exit(main())
