#!/usr/bin/env python3
"""guide-links.py PLACE PAGE...

Checks that each guide page of the release opens as its user sees it: PLACE is the release's
zip (its pages inside its one top folder) or a folder it was installed into; every picture and
every link of each PAGE (a path inside PLACE) names a file that PLACE holds, every picture
that PLACE ships is shown by some page, and a page shows at least one picture. Prints each
fault and exits 1 when there is one."""
import html.parser
import os
import posixpath
import sys
import urllib.parse
import zipfile


class Links(html.parser.HTMLParser):
    def __init__(self):
        super().__init__()
        self.images, self.links, self.charset = [], [], None

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        if tag == "img" and "src" in attrs:
            self.images.append(attrs["src"])
        elif tag == "a" and "href" in attrs:
            self.links.append(attrs["href"])
        elif tag == "meta" and "charset" in attrs:
            self.charset = attrs["charset"].lower()


def main(place, pages):
    if zipfile.is_zipfile(place):
        archive = zipfile.ZipFile(place)
        names = [n for n in archive.namelist() if not n.endswith("/")]
        tops = {n.split("/", 1)[0] for n in names}
        if len(tops) != 1:
            print("the zip has no one top folder:", sorted(tops))
            return 1
        top = tops.pop() + "/"
        files = {n[len(top):] for n in names}
        read = lambda path: archive.read(top + path)
    else:
        files = set()
        for folder, _, found in os.walk(place):
            for name in found:
                files.add(os.path.relpath(os.path.join(folder, name), place).replace(os.sep, "/"))
        read = lambda path: open(os.path.join(place, path), "rb").read()

    faults = []
    shown = set()
    for page in pages:
        if page not in files:
            faults.append(f"{page}: not in {place}")
            continue
        parser = Links()
        parser.feed(read(page).decode("utf-8"))
        if parser.charset != "utf-8":
            faults.append(f"{page}: no <meta charset=\"utf-8\">")
        if not parser.images:
            faults.append(f"{page}: shows no picture")
        base = posixpath.dirname(page)
        for kind, targets in (("picture", parser.images), ("link", parser.links)):
            for target in targets:
                parts = urllib.parse.urlsplit(target)
                if parts.scheme or parts.netloc or not parts.path:
                    continue  # a web address, or a place on the same page
                path = posixpath.normpath(posixpath.join(base, urllib.parse.unquote(parts.path)))
                if path not in files:
                    faults.append(f"{page}: {kind} {target} names no shipped file")
                elif kind == "picture":
                    shown.add(path)
    for picture in sorted(f for f in files if f.lower().endswith((".png", ".jpg", ".gif"))):
        if picture not in shown:
            faults.append(f"{picture}: shipped, but no page shows it")
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    if len(sys.argv) < 3:
        sys.exit("usage: guide-links.py ZIP_OR_FOLDER PAGE...")
    sys.exit(main(sys.argv[1], sys.argv[2:]))
