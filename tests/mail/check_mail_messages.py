#!/usr/bin/env python3
"""Reads the failure mails that the mail tests wrote, with Python's email package, the way a
mail client would, and checks what a reader finds: the five lines the mail always had, the
standard headers in their place, a Date that parses to the moment meant, a Message-ID of the
right form and unique, the charset and transfer encoding, and the body as the text that was
sent. Also compares the encoder's form of every code page 932 character with Python's codecs.

Usage: check_mail_messages.py FOLDER... ; each FOLDER holds index.txt, NAME.eml and NAME.json.
A message is as the session sent it (dots doubled) or, with "stored" in its NAME.json, as a
server stored it. Prints each problem and exits 1 when there is one."""
import datetime
import email
import email.policy
import email.utils
import json
import os
import re
import sys

HEADER_ORDER = ["From", "To", "Subject", "Date", "Message-ID", "MIME-Version", "Content-Type",
                "Content-Transfer-Encoding"]
DOT_ATOM = r"[A-Za-z0-9!#$%&'*+\-/=?^_`{|}~]+(?:\.[A-Za-z0-9!#$%&'*+\-/=?^_`{|}~]+)*"
MESSAGE_ID = re.compile(r"<([0-9a-f]{1,16})\.([0-9a-f]{16})@(" + DOT_ATOM + r")>\Z")
DAY_NAMES = ["Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"]  # datetime.weekday() order
MAX_LINE = 1021  # what the session sends before CR LF
NOW_SLACK = datetime.timedelta(minutes=15)


def check_message(name, raw, expect, problems):
    def problem(text):
        problems.append(f"{name}: {text}")

    if not raw.endswith(b"\r\n"):
        problem("does not end with CR LF")
    wire_lines = raw.split(b"\r\n")[:-1]
    for number, line in enumerate(wire_lines, 1):
        if b"\r" in line or b"\n" in line:
            problem(f"line {number} holds a bare CR or LF")
        if any(byte >= 0x80 for byte in line):
            problem(f"line {number} is not 7-bit")
        if len(line) > MAX_LINE:
            problem(f"line {number} is {len(line)} bytes long")
        if line == b"." and not expect.get("stored"):
            problem(f"line {number} is a lone dot, which would end the DATA")
    # What the server stores: each doubled leading dot undone (RFC 5321 4.5.2).
    stored = raw if expect.get("stored") else b"".join(
        (line[1:] if line.startswith(b".") else line) + b"\r\n" for line in wire_lines)

    # The lines the mail always had, byte for byte, in their place.
    sender, recipient = expect["from"], expect["to"]
    if wire_lines[:3] != [f"From:<{sender}>".encode(), f"To:<{recipient}>".encode(),
                          b"Subject:ServerService"]:
        problem(f"first three lines are {wire_lines[:3]!r}")
    blank = wire_lines.index(b"") if b"" in wire_lines else -1
    names = [line.split(b":", 1)[0].decode("ascii", "replace") for line in wire_lines[:blank]]
    if names != HEADER_ORDER:
        problem(f"headers are {names}, not {HEADER_ORDER}")

    message = email.message_from_bytes(stored, policy=email.policy.default)
    if message.defects:
        problem(f"message defects {message.defects}")
    for header in message.keys():
        defects = message[header].defects
        if defects:
            problem(f"{header} defects {defects}")

    if message["Subject"] != "ServerService":
        problem(f"Subject is {message['Subject']!r}")
    addresses = [str(message[h].addresses[0].addr_spec) if message[h].addresses else None
                 for h in ("From", "To")]
    if addresses != [sender, recipient]:
        problem(f"From and To read as {addresses}")

    date = email.utils.parsedate_to_datetime(str(message["Date"]))
    # The parser passes over the day's name (and writes its own); a reader sees the one sent.
    sent = [line for line in wire_lines[:blank] if line.startswith(b"Date: ")]
    day_name = sent[0][len(b"Date: "):].split(b",")[0].decode("ascii") if sent else ""
    if day_name != DAY_NAMES[date.weekday()]:
        problem(f"Date names a {day_name!r}, the date falls on a {DAY_NAMES[date.weekday()]}")
    if date.tzinfo is None:
        problem("Date has no offset")
    elif expect["date"] == "now":
        now = datetime.datetime.now(datetime.timezone.utc)
        if abs(now - date) > NOW_SLACK:
            problem(f"Date {message['Date']} is not now ({now.isoformat()})")
    else:
        wanted = datetime.datetime.fromisoformat(expect["date"])
        if date != wanted or date.utcoffset() != wanted.utcoffset():
            problem(f"Date {message['Date']} reads as {date.isoformat()}, not {expect['date']}")

    message_id = str(message["Message-ID"])
    match = MESSAGE_ID.match(message_id)
    if not match:
        problem(f"Message-ID {message_id!r} is not <hex.hex16@dot-atom>")
    elif match.group(3) != expect["host"]:
        problem(f"Message-ID host {match.group(3)!r}, not {expect['host']!r}")

    if str(message["MIME-Version"]) != "1.0":
        problem(f"MIME-Version {message['MIME-Version']!r}")
    if message.get_content_type() != "text/plain":
        problem(f"content type {message.get_content_type()}")
    if message.get_content_charset() != expect["charset"]:
        problem(f"charset {message.get_content_charset()!r}, not {expect['charset']!r}")
    if message["Content-Transfer-Encoding"].cte != expect["cte"]:
        problem(f"transfer encoding {message['Content-Transfer-Encoding'].cte!r}, "
                f"not {expect['cte']!r}")

    content = message.get_content()
    if "\ufffd" in content:
        problem("the body holds bytes that do not decode")
    wanted = expect["content"]
    if expect["cp932"]:
        wanted = bytes.fromhex(expect["cp932"]).decode("cp932")
    content, wanted = content.replace("\r\n", "\n"), wanted.replace("\r\n", "\n")
    if content != wanted:
        for number, (got, meant) in enumerate(zip(content.split("\n"), wanted.split("\n")), 1):
            if got != meant:
                problem(f"body line {number} reads {got!r}, not {meant!r}")
                break
        else:
            problem(f"body has {content.count(chr(10))} lines, not {wanted.count(chr(10))}")
    return message_id


def check_forms(path, problems):
    """The encoder's form of every code page 932 code against Python's cp932 and iso2022_jp."""
    # Rows of the standard: JIS X 0208 rows 1-8 and 15-84 (leads 0x81-0x84, 0x88-0x9F,
    # 0xE0-0xEA). Elsewhere code page 932 adds characters of its own, some of them copies
    # of standard ones; they never have a form, which is on the safe side.
    standard = set(range(0x81, 0x85)) | set(range(0x88, 0xA0)) | set(range(0xE0, 0xEB))
    counts = {"S": 0, "A": 0, "N": 0}
    with open(path, encoding="ascii") as forms:
        for line in forms:
            parts = line.split()
            code, form = bytes.fromhex(parts[0]), parts[1]
            counts[form] += 1
            try:
                meant = code.decode("cp932")
            except UnicodeDecodeError:
                meant = None
            if form == "N":
                if code[0] in standard and meant is not None:
                    problems.append(f"{parts[0]}: {meant!r} has no form, yet it is standard")
                continue
            jis = b"\x1b$B" + bytes.fromhex(parts[2]) + b"\x1b(B"
            read = jis.decode("iso2022_jp")
            if form == "S" and read != meant:
                problems.append(f"{parts[0]}: sent as {parts[2]}, read as {read!r}, "
                                f"meant {meant!r}")
            if form == "A" and (read == meant or meant is None):
                problems.append(f"{parts[0]}: alike, but reads as {read!r} for {meant!r}")
    if counts["S"] + counts["A"] != 6879 or counts["A"] != 6:
        problems.append(f"forms counted {counts}")


def main(folders):
    problems = []
    ids = {}
    checked = 0
    for folder in folders:
        index = os.path.join(folder, "index.txt")
        if not os.path.exists(index):
            problems.append(f"{folder}: no index.txt: the writing test did not run to its end")
            continue
        with open(index, encoding="utf-8") as names:
            for name in names.read().split():
                with open(os.path.join(folder, name + ".eml"), "rb") as eml:
                    raw = eml.read()
                with open(os.path.join(folder, name + ".json"), encoding="utf-8") as js:
                    expect = json.load(js)
                message_id = check_message(f"{folder}/{name}", raw, expect, problems)
                if message_id in ids:
                    problems.append(f"{folder}/{name}: Message-ID {message_id} also in "
                                    f"{ids[message_id]}")
                ids[message_id] = f"{folder}/{name}"
                checked += 1
        forms = os.path.join(folder, "cp932-forms.txt")
        if os.path.exists(forms):
            check_forms(forms, problems)
    for problem in problems:
        print(problem)
    print(f"{checked} messages read, {len(problems)} problems")
    return 1 if problems or checked == 0 else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
