"""Looks for tokens in clear in files: find_clear_tokens.py [--channels] TOKENS PATH...

TOKENS holds one token a line (as the OAuth peer records what it issued). Every regular file
under each PATH (symbolic links are not followed) is searched for each token as ASCII and as
UTF-16LE; in a Wine registry file, the bytes of its hex values are searched too, as a value
stored unprotected in binary form would show there. Files hard-linked elsewhere are Wine's own
binaries, shared with the prefix template and never written, and are passed over.

With --channels, TOKENS holds the chats' secrets as the chat peer received them (the keys of
webhook addresses, Chatwork's and the webhook's tokens: "ck-", "ct-", "cb-"); then it must name
at least one key and one token.

Prints each find (the file and the token's first characters, never a whole token) and exits 1
when there is one, 2 when TOKENS names no access token or no refresh token (nothing to look
for would make the scan prove nothing), 0 otherwise.
"""
import os
import re
import sys

HEX_VALUE = re.compile(rb"hex(?:\([0-9a-f]+\))?:((?:[0-9a-f]{2}|[,\\\s])+)")


def registry_blobs(data):
    for match in HEX_VALUE.finditer(data):
        digits = re.sub(rb"[^0-9a-f]", b"", match.group(1))
        yield bytes.fromhex(digits.decode("ascii"))


def files_under(path):
    if os.path.isfile(path) and not os.path.islink(path):
        yield path
        return
    for folder, _, names in os.walk(path):
        for name in names:
            full = os.path.join(folder, name)
            if os.path.islink(full) or not os.path.isfile(full):
                continue
            if os.stat(full).st_nlink > 1:
                continue
            yield full


def main(argv):
    channels = len(argv) > 1 and argv[1] == "--channels"
    if channels:
        argv = argv[:1] + argv[2:]
    if len(argv) < 3:
        print(__doc__)
        return 2
    try:
        with open(argv[1], encoding="ascii") as source:
            tokens = sorted({line.strip() for line in source if line.strip()})
    except OSError:
        tokens = []
    kinds = {token[:3] for token in tokens}
    if channels:
        if "ck-" not in kinds or not kinds & {"ct-", "cb-"}:
            print(f"find_clear_tokens: {argv[1]} names no chat key or no chat token")
            return 2
    elif "at-" not in kinds or "rt-" not in kinds:
        print(f"find_clear_tokens: {argv[1]} names no access token or no refresh token")
        return 2
    needles = [(token, form) for token in tokens
               for form in (token.encode("ascii"), token.encode("utf-16-le"))]
    found = 0
    scanned = 0
    for path in argv[2:]:
        for name in files_under(path):
            with open(name, "rb") as source:
                data = source.read()
            scanned += 1
            places = [data]
            if name.endswith(".reg"):
                places.extend(registry_blobs(data))
            for token, form in needles:
                if any(form in place for place in places):
                    found += 1
                    print(f"in clear: {token[:6]}... ({len(token)} characters) in {name}")
    print(f"find_clear_tokens: {len(tokens)} tokens, {scanned} files, {found} finds")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
