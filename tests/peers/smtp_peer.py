"""A real SMTP server on 127.0.0.1:18025 for the tests of the failure mail.

aiosmtpd with AUTH LOGIN over plain TCP (no TLS). Mail is taken only after a login with
the test account below, so a mail that arrives proves the login worked (any other login is
refused with 535):

    user name  tovrel-test
    password   Pell-quin-7

Every message is saved as $TOVREL_PEER_DIR/smtp_mail/<n>.eml (the DATA bytes as received,
CR LF kept), with <n>.json beside it (envelope sender, recipients, login name). Writes
$PEER_READY once it listens and ends itself after 30 minutes.
"""
import json
import os
import pathlib
import sys
import time

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult, LoginPassword

HOST = "127.0.0.1"
PORT = 18025
USER = b"tovrel-test"
PASSWORD = b"Pell-quin-7"
LIFETIME_SECONDS = 30 * 60

mail_dir = pathlib.Path(os.environ.get("TOVREL_PEER_DIR", ".")) / "smtp_mail"


def authenticator(server, session, envelope, mechanism, auth_data):
    ok = (isinstance(auth_data, LoginPassword)
          and auth_data.login == USER and auth_data.password == PASSWORD)
    # handled=False: a refusal is answered with 535 (aiosmtpd's default answers nothing).
    return AuthResult(success=ok, handled=False, auth_data=auth_data.login if ok else None)


class SaveEachMessage:
    def __init__(self):
        numbers = [int(p.stem) for p in mail_dir.glob("*.eml") if p.stem.isdigit()]
        self.next = max(numbers, default=0) + 1

    async def handle_DATA(self, server, session, envelope):
        n = self.next
        self.next += 1
        (mail_dir / f"{n}.eml").write_bytes(envelope.original_content)
        login = session.auth_data if session.authenticated else None
        info = {
            "mail_from": envelope.mail_from,
            "rcpt_tos": envelope.rcpt_tos,
            "login": login.decode("latin-1") if isinstance(login, bytes) else None,
        }
        (mail_dir / f"{n}.json").write_text(json.dumps(info))
        return "250 2.0.0 Ok: saved"


def main():
    mail_dir.mkdir(parents=True, exist_ok=True)
    controller = Controller(SaveEachMessage(), hostname=HOST, port=PORT,
                            authenticator=authenticator, auth_required=True,
                            auth_require_tls=False)
    controller.start()
    try:
        ready = os.environ.get("PEER_READY")
        if ready:
            pathlib.Path(ready).write_text(str(os.getpid()))
        print(f"smtp peer listening on {HOST}:{PORT}, mail in {mail_dir}", flush=True)
        time.sleep(LIFETIME_SECONDS)
    finally:
        controller.stop()
    return 0


if __name__ == "__main__":
    sys.exit(main())
