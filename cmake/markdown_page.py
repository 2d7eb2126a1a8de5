"""Writes a Markdown file as one HTML page, for reading in a browser.

    markdown_page.py IN.md OUT.html

The page is UTF-8, its language zh-CN, its title the first heading; tables,
fenced code and heading anchors work (python3-markdown's extra and toc).
Links and pictures stay as written, so pictures given relative to the
Markdown file must be copied beside the page the same way. Run by Debian's
/usr/bin/python3, which python3-markdown installs the module for.
"""

import html
import sys

import markdown

STYLE = """
body { max-width: 52em; margin: 2em auto; padding: 0 1em; line-height: 1.6;
       font-family: "Noto Sans CJK SC", "WenQuanYi Micro Hei", "Microsoft YaHei", sans-serif; }
img { max-width: 100%; border: 1px solid #ccc; }
code, pre { font-family: "Noto Sans Mono CJK SC", monospace; background: #f4f4f4; }
pre { padding: 0.6em; overflow-x: auto; }
table { border-collapse: collapse; }
th, td { border: 1px solid #ccc; padding: 0.2em 0.6em; text-align: left; vertical-align: top; }
"""


def main(source, target):
    with open(source, encoding="utf-8") as file:
        text = file.read()
    converter = markdown.Markdown(extensions=["extra", "toc", "sane_lists"], output_format="html5")
    body = converter.convert(text)
    title = next((line.lstrip("#").strip() for line in text.splitlines() if line.startswith("# ")), source)
    page = (
        "<!DOCTYPE html>\n"
        '<html lang="zh-CN">\n<head>\n<meta charset="utf-8">\n'
        f"<title>{html.escape(title)}</title>\n<style>{STYLE}</style>\n</head>\n"
        f"<body>\n{body}\n</body>\n</html>\n"
    )
    with open(target, "w", encoding="utf-8") as file:
        file.write(page)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit("usage: markdown_page.py IN.md OUT.html")
    main(sys.argv[1], sys.argv[2])
