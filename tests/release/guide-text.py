#!/usr/bin/env python3
"""guide-text.py GUIDE_HTML_SCRIPT GUIDE.md...

Makes each guide's page as the release does and reads it as a browser would: a line break
between two Japanese characters would show as a space in the middle of a sentence (a browser
turns every line break into one), so none may be left outside the code blocks."""
import os
import re
import subprocess
import sys
import tempfile

JAPANESE = "\u3000-\u30ff\u3400-\u9fff\uf900-\ufaff\uff00-\uffef"
BREAK = re.compile("([%s])\\s*\\n\\s*([%s])" % (JAPANESE, JAPANESE))

script, guides = sys.argv[1], sys.argv[2:]
ok = True
with tempfile.TemporaryDirectory(prefix="firstweek-guide-") as folder:
    for guide in guides:
        page = os.path.join(folder, os.path.basename(guide) + ".html")
        subprocess.run([sys.executable, script, guide, page], check=True)
        html = open(page, encoding="utf-8").read()
        body = re.sub(r"<pre>.*?</pre>", "", html, flags=re.S)
        body = re.sub(r"<style>.*?</style>", "", body, flags=re.S)
        for match in BREAK.finditer(body):
            start = max(0, match.start() - 20)
            print(f"{guide}: a line break shows as a space:", repr(body[start:match.end() + 20]))
            ok = False
        if "guide-ja" in guide:
            # The sentences that showed it first, whole on the page.
            text = re.sub(r"<[^>]+>", "", body)
            for words in ("Windows 用の小さなツールです", "監視を始めます", "もう一度起動してください"):
                if words not in text:
                    print(f"{guide}: {words!r} is not whole on the page"); ok = False
sys.exit(0 if ok else 1)
