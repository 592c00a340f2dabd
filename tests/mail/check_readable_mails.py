#!/usr/bin/env python3
"""Reads the readable notices (the option "ReadableMail") that the tests captured, with Python's
email package as a mail client would, and checks what a reader finds: the header lines in their
usual form ("From: <...>"), each line within RFC 5322's bounds (78 in the header, 998 in all),
the subject's encoded-words of at most 75 characters, the subject decoded to the text meant, and
the body decoded line by line. A body line "時刻：(time)" stands for the time of the notice.

Usage: check_readable_mails.py FOLDER... ; each FOLDER holds index.txt, NAME.eml and NAME.json
(from, to, subject, body: a list of lines, stored: whether the dots are undoubled). Prints
each problem and exits 1 when there is one or when no mail was read."""
import email
import email.policy
import json
import os
import re
import sys

HEADER_ORDER = ["From", "To", "Subject", "Date", "Message-ID", "MIME-Version", "Content-Type",
                "Content-Transfer-Encoding"]
ENCODED_WORD = re.compile(rb"=\?(ISO-2022-JP|UTF-8)\?B\?[A-Za-z0-9+/]+=*\?=")
TIME_LINE = "時刻：(time)"
TIME = re.compile(r"時刻：\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2}\Z")


def check_message(name, raw, expect, problems):
    def problem(text):
        problems.append(f"{name}: {text}")

    lines = raw.split(b"\r\n")
    if lines[-1] == b"":
        lines = lines[:-1]
    else:
        problem("does not end with CR LF")
    blank = lines.index(b"") if b"" in lines else len(lines)
    for number, line in enumerate(lines, 1):
        if any(byte >= 0x80 for byte in line):
            problem(f"line {number} is not 7-bit")
        bound = 78 if number <= blank else 998
        if len(line) > bound:
            problem(f"line {number} is {len(line)} bytes long, more than {bound}")
    head = lines[:blank]
    names = [line.split(b":", 1)[0].decode("ascii", "replace") for line in head
             if not line.startswith((b" ", b"\t"))]
    if names != HEADER_ORDER:
        problem(f"headers are {names}, not {HEADER_ORDER}")
    for line in head:
        if not line.startswith((b" ", b"\t")) and b": " not in line:
            problem(f"header {line[:40]!r} has no blank after its colon")
    if head[:2] != [f"From: <{expect['from']}>".encode(), f"To: <{expect['to']}>".encode()]:
        problem(f"first two lines are {head[:2]!r}")
    subject = [line for line in head if line.startswith(b"Subject: ")]
    if subject:
        at = head.index(subject[0])
        folded = [head[at][len(b"Subject: "):]]
        folded += [line[1:] for line in head[at + 1:] if line.startswith(b" ")]
        for word in folded:
            if not ENCODED_WORD.fullmatch(word):
                problem(f"subject part {word!r} is not one encoded-word")
            if len(word) > 75:
                problem(f"encoded-word of {len(word)} characters")

    stored = raw if expect.get("stored") else b"".join(
        (line[1:] if line.startswith(b".") else line) + b"\r\n" for line in lines)
    message = email.message_from_bytes(stored, policy=email.policy.default)
    if message.defects:
        problem(f"message defects {message.defects}")
    for header in message.keys():
        if message[header].defects:
            problem(f"{header} defects {message[header].defects}")
    if str(message["Subject"]) != expect["subject"]:
        problem(f"Subject reads {str(message['Subject'])!r}, not {expect['subject']!r}")
    content = message.get_content().replace("\r\n", "\n")
    if "\ufffd" in content:
        problem("the body holds bytes that do not decode")
    got = content.split("\n")
    if got and got[-1] == "":
        got = got[:-1]
    wanted = expect["body"]
    if len(got) != len(wanted):
        problem(f"body has {len(got)} lines, not {len(wanted)}: {got!r}")
    for number, (line, meant) in enumerate(zip(got, wanted), 1):
        if meant == TIME_LINE:
            if not TIME.match(line):
                problem(f"body line {number} reads {line!r}, not a time")
        elif line != meant:
            problem(f"body line {number} reads {line!r}, not {meant!r}")


def main(folders):
    problems = []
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
                check_message(f"{folder}/{name}", raw, expect, problems)
                checked += 1
    for problem in problems:
        print(problem)
    print(f"{checked} readable mails read, {len(problems)} problems")
    return 1 if problems or checked == 0 else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
