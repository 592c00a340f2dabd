#!/usr/bin/env python3
"""Makes the user's guide that ships: one HTML page from one Markdown guide of docs/.

guide-html.py SOURCE.md OUT.html

The Markdown stays the source. The page is UTF-8, stands alone (its style inside), lists its
chapters after the title, and keeps the pictures' links as written ("images/..."), so that the
pictures go beside the page in an "images" folder. Links to the other guide's Markdown point
at its page. Needs Debian's python3-markdown (scripts/setup.sh installs it)."""
import html
import re
import sys

try:
    import markdown
    from markdown.extensions.toc import slugify_unicode
except ImportError:
    sys.exit("guide-html.py: python3-markdown is missing; run scripts/setup.sh")

STYLE = """
body { font-family: "Yu Gothic UI", "Meiryo UI", Meiryo, "MS UI Gothic", sans-serif;
       font-size: 15px; line-height: 1.6; color: #222; max-width: 60em; margin: 2em auto;
       padding: 0 1.5em; }
h1 { font-size: 1.8em; border-bottom: 2px solid #2a5d9f; padding-bottom: 0.2em; }
h2 { font-size: 1.4em; border-bottom: 1px solid #ccc; margin-top: 2em; }
h3 { font-size: 1.15em; margin-top: 1.5em; }
code { font-family: Consolas, "MS Gothic", monospace; background: #f3f3f3; padding: 0 0.2em; }
pre { background: #f3f3f3; border: 1px solid #ddd; padding: 0.6em 0.8em; overflow-x: auto; }
pre code { padding: 0; }
table { border-collapse: collapse; margin: 0.8em 0; }
th, td { border: 1px solid #bbb; padding: 0.3em 0.6em; vertical-align: top; text-align: left; }
th { background: #e8eef7; }
img { max-width: 100%; border: 1px solid #ccc; display: block; margin: 0.6em 0; }
nav.contents { background: #f7f9fc; border: 1px solid #dde3ee; padding: 0.4em 1.2em;
               display: inline-block; }
nav.contents ul { margin: 0.3em 0; padding-left: 1.2em; }
"""

PAGE = """<!DOCTYPE html>
<html lang="{lang}">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>{title}</title>
<style>{style}</style>
</head>
<body>
{body}
</body>
</html>
"""


def chapters(tokens):
    """The second-level headings as a list of links (the guide's chapters)."""
    items = []
    for token in tokens:
        if token["level"] == 1:
            items.extend(chapters(token["children"]))
        elif token["level"] == 2:
            items.append('<li><a href="#%s">%s</a></li>' % (token["id"], token["name"]))
    return items


# Japanese has no spaces between words: a line broken between two Japanese characters in the
# Markdown must not become a space on the page (a browser shows every line break as one).
JAPANESE = "\u3000-\u30ff\u3400-\u9fff\uf900-\ufaff\uff00-\uffef"
JAPANESE_BREAK = re.compile("(?<=[%s])[ \\t]*\\n[ \\t]*(?=[%s])" % (JAPANESE, JAPANESE))


def join_japanese_lines(text):
    """The Markdown with its Japanese line breaks joined, fenced code left as written."""
    parts = re.split(r"(^```.*?^```[^\n]*$)", text, flags=re.M | re.S)
    return "".join(part if part.startswith("```") else JAPANESE_BREAK.sub("", part)
                   for part in parts)


def main(source, target):
    with open(source, encoding="utf-8") as f:
        text = join_japanese_lines(f.read())
    converter = markdown.Markdown(
        extensions=["tables", "fenced_code", "toc"],
        extension_configs={"toc": {"slugify": slugify_unicode}})
    body = converter.convert(text)
    # The other guide's page, not its Markdown.
    body = re.sub(r'href="(guide-[a-z]+)\.md"', r'href="\1.html"', body)
    title = re.search(r"<h1[^>]*>(.*?)</h1>", body, re.S)
    title_text = re.sub(r"<[^>]+>", "", title.group(1)) if title else "Tovrel"
    items = chapters(converter.toc_tokens)
    if items:
        # After the title and the line that links the other language.
        contents = '<nav class="contents"><ul>\n%s\n</ul></nav>\n' % "\n".join(items)
        first_h2 = body.find("<h2")
        body = body[:first_h2] + contents + body[first_h2:] if first_h2 >= 0 else body
    # guide-ja.md, guide-en.md: the language is in the name.
    named = re.search(r"guide-([a-z]+)\.md$", source)
    lang = named.group(1) if named else "ja"
    page = PAGE.format(lang=lang, title=html.escape(html.unescape(title_text)), style=STYLE,
                       body=body)
    with open(target, "w", encoding="utf-8", newline="\r\n") as f:
        f.write(page)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit("usage: guide-html.py SOURCE.md OUT.html")
    main(sys.argv[1], sys.argv[2])
