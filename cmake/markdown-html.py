#!/usr/bin/python3
"""Turns a Markdown document into a standalone HTML page: markdown-html.py TITLE IN.md OUT.html.

The page is written beside its target and renamed, so a failed run never leaves one that looks
built.
"""
import html
import os
import sys

import markdown

PAGE = """<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>{title}</title>
<style>
body {{ font-family: sans-serif; line-height: 1.5; max-width: 50em; margin: 2em auto;
       padding: 0 1em; color: #1a1a1a; }}
table {{ border-collapse: collapse; margin: 1em 0; }}
th, td {{ border: 1px solid #aaa; padding: 0.3em 0.6em; text-align: left;
         vertical-align: top; }}
th {{ background: #eee; }}
code, kbd {{ font-family: monospace; background: #f3f3f3; padding: 0 0.2em; }}
pre {{ background: #f3f3f3; padding: 0.6em; overflow-x: auto; }}
</style>
</head>
<body>
{body}
</body>
</html>
"""


def main() -> int:
    if len(sys.argv) != 4:
        print("usage: markdown-html.py TITLE IN.md OUT.html", file=sys.stderr)
        return 2
    title, source, target = sys.argv[1:]
    with open(source, encoding="utf-8") as f:
        text = f.read()
    body = markdown.markdown(text, extensions=["tables", "fenced_code", "toc", "sane_lists"],
                             output_format="html")
    partial = target + ".tmp"
    with open(partial, "w", encoding="utf-8") as f:
        f.write(PAGE.format(title=html.escape(title), body=body))
    os.replace(partial, target)
    return 0


if __name__ == "__main__":
    sys.exit(main())
