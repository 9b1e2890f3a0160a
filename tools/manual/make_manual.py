#!/usr/bin/python3
"""Makes the manual's delivered forms from its source (doc/manual/{en,id}/NN-task.md).

    make_manual.py --source DIR --shots DIR --shot-list FILE --out DIR [--no-office]

Writes, for each language L in EN and ID:
  OUT/html/manual_L.html       the HTML copy; pictures in OUT/html/shots/
  OUT/help/HELPTOV_L.HLP       the topic help: "#topic N Title" opens a topic;
                               inside it "## Heading" lines are headings and
                               "#picture helppic/NAME.png" lines are pictures
  OUT/help/helppic/NAME.png    the pictures the topic help shows
  OUT/help/HELP_L.DOC          the manual as a Word 97 document, pictures inside
  OUT/pdf/manual_L.pdf         the manual for printing
  OUT/headings_L.txt           every page heading, one a line (for checks)
The documents and the PDF are made by LibreOffice (left out with --no-office).

A source that does not follow the format (an unknown picture, a topic number
given twice, a marker without a picture above it, a numbered step out of
order, a page whose translation differs in structure) stops the run with the
file and line, and nothing is written.
"""

import argparse
import base64
import html
import os
import re
import shutil
import subprocess
import sys
import tempfile

LANGUAGES = {"en": "EN", "id": "ID"}
TITLES = {"en": "TOVIRAK user manual", "id": "Panduan pengguna TOVIRAK"}
MARKERS = "".join(chr(c) for c in range(0x2460, 0x2474))  # ① .. ⑳
FILE_NAME = re.compile(r"^\d\d-[a-z0-9]+(-[a-z0-9]+)*\.md$")
HEADING = re.compile(r"^(#{1,3}) (.+?)(?: \{topic=(\d+)\})?$")
PICTURE = re.compile(r"^!\[([a-z0-9-]+)\]$")
STEP = re.compile(r"^(\d+)\. (.*)$")
KEY = re.compile(r"\[((?:Shift|Ctrl|Alt)\+)*(?:[A-Z0-9]|F[1-9]|F1[0-2]|Enter|Esc|Tab|Space|Backspace|Delete|"
                 r"Insert|Home|End|Page Up|Page Down|Up|Down|Left|Right)\]")


class SourceError(Exception):
    pass


def read_shot_list(path):
    """Shot name: its marked controls, from the picture maker's list."""
    shots = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            fields = [p.strip() for p in line.split("|")]
            if len(fields) != 4:
                raise SourceError(f"{path}: bad line: {line}")
            controls = [] if fields[3] in ("", "-") else fields[3].split()
            shots[fields[0]] = controls
    return shots


# ---------------------------------------------------------------- parsing

def parse_page(path, shots):
    """A page as a list of blocks:
    ("heading", level, text, topic), ("para", text), ("steps", [text]),
    ("bullets", [text]), ("table", [[cell]]), ("picture", name)."""
    with open(path, encoding="utf-8") as f:
        text = f.read()
    lines = text.split("\n")
    blocks = []
    where = lambda n: f"{path}:{n}"
    picture_above = None
    i = 0

    def inline_check(s, n):
        nonlocal picture_above
        for ch in s:
            if ch in MARKERS:
                if picture_above is None:
                    raise SourceError(f"{where(n)}: marker {ch} with no picture above it")
                number = MARKERS.index(ch) + 1
                if number > len(shots[picture_above]):
                    raise SourceError(f"{where(n)}: marker {ch} but picture {picture_above} has "
                                      f"{len(shots[picture_above])} marked controls")

    while i < len(lines):
        line = lines[i]
        n = i + 1
        if "\t" in line:
            raise SourceError(f"{where(n)}: tab character")
        if not line.strip():
            i += 1
            continue
        m = HEADING.match(line)
        if line.startswith("#"):
            if not m:
                raise SourceError(f"{where(n)}: bad heading: {line}")
            level = len(m.group(1))
            if not blocks and level != 1:
                raise SourceError(f"{where(n)}: a page starts with one '#' heading")
            if blocks and level == 1:
                raise SourceError(f"{where(n)}: a second '#' heading on one page")
            topic = int(m.group(3)) if m.group(3) else None
            if topic is not None and level == 3:
                raise SourceError(f"{where(n)}: a topic number belongs to a '#' or '##' heading")
            inline_check(m.group(2), n)
            blocks.append(("heading", level, m.group(2), topic))
            i += 1
            continue
        if not blocks:
            raise SourceError(f"{where(n)}: a page starts with its '#' heading")
        m = PICTURE.match(line.strip())
        if m:
            name = m.group(1)
            if name not in shots:
                raise SourceError(f"{where(n)}: picture {name} is not in the shot list")
            picture_above = name
            blocks.append(("picture", name))
            i += 1
            continue
        if STEP.match(line) or line.startswith("- "):
            steps = line.startswith("- ") is False
            items = []
            while i < len(lines) and lines[i].strip():
                cur = lines[i]
                sm = STEP.match(cur)
                if steps and sm:
                    if int(sm.group(1)) != len(items) + 1:
                        raise SourceError(f"{where(i + 1)}: step {sm.group(1)} where {len(items) + 1} was due")
                    items.append(sm.group(2))
                elif not steps and cur.startswith("- "):
                    items.append(cur[2:])
                elif items and cur.startswith("   " if steps else "  "):
                    items[-1] += " " + cur.strip()
                else:
                    raise SourceError(f"{where(i + 1)}: a list line that is not an item or its continuation")
                inline_check(cur, i + 1)
                i += 1
                # A blank line followed by another item keeps the list going.
                if i + 1 < len(lines) and not lines[i].strip() and \
                        (STEP.match(lines[i + 1]) if steps else lines[i + 1].startswith("- ")):
                    i += 1
            blocks.append(("steps" if steps else "bullets", items))
            continue
        if line.startswith("|"):
            rows = []
            while i < len(lines) and lines[i].startswith("|"):
                cells = [c.strip() for c in lines[i].strip().strip("|").split("|")]
                inline_check(lines[i], i + 1)
                if not all(re.fullmatch(r":?-+:?", c) for c in cells):
                    rows.append(cells)
                i += 1
            blocks.append(("table", rows))
            continue
        para = []
        while i < len(lines) and lines[i].strip() and not lines[i].startswith("#") and \
                not PICTURE.match(lines[i].strip()) and not STEP.match(lines[i]) and \
                not lines[i].startswith("- ") and not lines[i].startswith("|"):
            inline_check(lines[i], i + 1)
            para.append(lines[i].strip())
            i += 1
        blocks.append(("para", " ".join(para)))
    if not blocks:
        raise SourceError(f"{path}: empty page")
    return blocks


def structure(blocks):
    """What a page and its translation share: headings' levels and topics,
    pictures, the number of steps in each list."""
    out = []
    for b in blocks:
        if b[0] == "heading":
            out.append(("heading", b[1], b[3]))
        elif b[0] == "picture":
            out.append(b)
        elif b[0] == "steps":
            out.append(("steps", len(b[1])))
    return out


def read_manual(source, shots):
    """{lang: [(file name, blocks)]}; checks both languages have the same
    pages with the same structure and that each topic appears once."""
    manual = {}
    for lang in LANGUAGES:
        folder = os.path.join(source, lang)
        if not os.path.isdir(folder):
            raise SourceError(f"{folder}: no such folder")
        names = sorted(n for n in os.listdir(folder) if n.endswith(".md"))
        for n in names:
            if not FILE_NAME.match(n):
                raise SourceError(f"{folder}/{n}: a page file is named NN-task.md")
        if not names:
            raise SourceError(f"{folder}: no pages")
        manual[lang] = [(n, parse_page(os.path.join(folder, n), shots)) for n in names]
        seen = {}
        for n, blocks in manual[lang]:
            for b in blocks:
                if b[0] == "heading" and b[3] is not None:
                    if b[3] in seen:
                        raise SourceError(f"{folder}/{n}: topic {b[3]} is also in {seen[b[3]]}")
                    seen[b[3]] = n
    en = dict(manual["en"])
    ids = dict(manual["id"])
    if sorted(en) != sorted(ids):
        only = sorted(set(en) ^ set(ids))
        raise SourceError(f"{source}: pages only in one language: {', '.join(only)}")
    for n in en:
        if structure(en[n]) != structure(ids[n]):
            raise SourceError(f"{source}/id/{n}: headings, topics, pictures or steps differ from en/{n}")
    return manual


# ---------------------------------------------------------------- inline text

def inline_html(s):
    """The inline forms as HTML: keys, screen names, typed text, escapes."""
    out = []
    i = 0
    while i < len(s):
        if s[i] == "\\" and i + 1 < len(s):
            out.append(html.escape(s[i + 1]))
            i += 2
            continue
        if s[i] == "`":
            j = s.find("`", i + 1)
            if j > i:
                out.append("<code>" + html.escape(s[i + 1:j]) + "</code>")
                i = j + 1
                continue
        if s.startswith("**", i):
            j = s.find("**", i + 2)
            if j > i:
                out.append("<b>" + inline_html(s[i + 2:j]) + "</b>")
                i = j + 2
                continue
        if s[i] == "[":
            m = KEY.match(s, i)
            if m:
                out.append('<kbd>' + html.escape(m.group(0)) + '</kbd>')
                i = m.end()
                continue
        if s[i] in MARKERS:
            out.append('<span class="marker">' + s[i] + '</span>')
            i += 1
            continue
        out.append(html.escape(s[i]))
        i += 1
    return "".join(out)


def inline_text(s):
    """The inline forms as plain text (the topic help): keys stay in
    brackets, screen names lose their stars, escapes their backslash."""
    s = re.sub(r"\\(.)", r"\1", s)
    s = s.replace("**", "")
    return s.replace("`", "")


# ---------------------------------------------------------------- writers

CSS = """
body { font-family: 'Liberation Sans', Arial, sans-serif; font-size: 11pt; }
h1 { font-size: 18pt; color: #1F4E79; }
h2 { font-size: 14pt; color: #1F4E79; }
h3 { font-size: 12pt; }
kbd { font-family: 'Liberation Mono', monospace; font-weight: bold; border: 1px solid #888; padding: 0 2px; }
.marker { color: #D32F2F; font-weight: bold; }
table { border-collapse: collapse; }
td, th { border: 1px solid #999; padding: 2px 6px; }
img { max-width: 100%; }
"""


def page_html(blocks, picture_src, first):
    out = []
    for b in blocks:
        kind = b[0]
        if kind == "heading":
            level, text = b[1], b[2]
            style = ' style="page-break-before: always"' if level == 1 and not first else ""
            out.append(f"<h{level}{style}>{inline_html(text)}</h{level}>")
        elif kind == "para":
            out.append(f"<p>{inline_html(b[1])}</p>")
        elif kind == "steps":
            out.append("<ol>" + "".join(f"<li>{inline_html(t)}</li>" for t in b[1]) + "</ol>")
        elif kind == "bullets":
            out.append("<ul>" + "".join(f"<li>{inline_html(t)}</li>" for t in b[1]) + "</ul>")
        elif kind == "table":
            rows = b[1]
            head = "".join(f"<th>{inline_html(c)}</th>" for c in rows[0])
            body = "".join("<tr>" + "".join(f"<td>{inline_html(c)}</td>" for c in r) + "</tr>" for r in rows[1:])
            out.append(f"<table><tr>{head}</tr>{body}</table>")
        elif kind == "picture":
            src, width = picture_src(b[1])
            out.append(f'<p><img src="{src}" alt="{b[1]}" width="{width}"></p>')
    return "\n".join(out)


def document_html(lang, pages, picture_src):
    body = "\n".join(page_html(blocks, picture_src, i == 0) for i, (_, blocks) in enumerate(pages))
    return (f'<!DOCTYPE html>\n<html lang="{lang}"><head><meta charset="utf-8">'
            f"<title>{TITLES[lang]}</title><style>{CSS}</style></head>\n<body>\n{body}\n</body></html>\n")


def png_width(path):
    with open(path, "rb") as f:
        head = f.read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n":
        raise SourceError(f"{path}: not a PNG picture")
    return int.from_bytes(head[16:20], "big")


def topic_sections(blocks):
    """(topic, title, blocks of the section) for each topic mark of a page."""
    out = []
    for i, b in enumerate(blocks):
        if b[0] == "heading" and b[3] is not None:
            j = i + 1
            while j < len(blocks) and not (blocks[j][0] == "heading" and blocks[j][1] <= b[1]):
                j += 1
            out.append((b[3], b[2], blocks[i + 1:j]))
    return out


def topic_file(pages):
    lines = []
    sections = [s for _, blocks in pages for s in topic_sections(blocks)]
    for topic, title, blocks in sorted(sections, key=lambda s: s[0]):
        lines.append(f"#topic {topic} {inline_text(title)}")
        for b in blocks:
            kind = b[0]
            if kind == "heading":
                lines.append("## " + inline_text(b[2]))
            elif kind == "para":
                lines.append(inline_text(b[1]))
            elif kind == "steps":
                lines += [f"{k}. {inline_text(t)}" for k, t in enumerate(b[1], 1)]
            elif kind == "bullets":
                lines += ["- " + inline_text(t) for t in b[1]]
            elif kind == "table":
                lines += [" | ".join(inline_text(c) for c in r) for r in b[1]]
            elif kind == "picture":
                lines.append(f"#picture helppic/{b[1]}.png")
    return "\r\n".join(lines) + "\r\n"


def run_office(args, work):
    profile = os.path.join(work, "office-profile")
    cmd = ["soffice", "--headless", "--norestore", f"-env:UserInstallation=file://{profile}"] + args
    r = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, timeout=600)
    if r.returncode != 0:
        raise SourceError("LibreOffice failed: " + " ".join(cmd) + "\n" + r.stdout)


def write_file(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8", newline="") as f:
        f.write(text)


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--source", required=True)
    p.add_argument("--shots", required=True, help="folder of the pictures")
    p.add_argument("--shot-list", required=True)
    p.add_argument("--out", required=True)
    p.add_argument("--no-office", action="store_true")
    a = p.parse_args()
    try:
        shots = read_shot_list(a.shot_list)
        manual = read_manual(a.source, shots)
        used = sorted({b[1] for pages in manual.values() for _, blocks in pages for b in blocks if b[0] == "picture"})
        for name in used:
            if not os.path.isfile(os.path.join(a.shots, name + ".png")):
                raise SourceError(f"{a.shots}/{name}.png: the picture maker did not write it")
        # Everything is made in a scratch folder and moved in at the end, so
        # a failure leaves the earlier output as it was.
        work = tempfile.mkdtemp(prefix="manual-", dir=a.out if os.path.isdir(a.out) else None)
        try:
            stage = os.path.join(work, "out")
            for sub in ("html/shots", "help/helppic", "pdf"):
                os.makedirs(os.path.join(stage, sub))
            for name in used:
                src = os.path.join(a.shots, name + ".png")
                shutil.copy(src, os.path.join(stage, "html/shots", name + ".png"))
                shutil.copy(src, os.path.join(stage, "help/helppic", name + ".png"))
            office_inputs = []
            for lang, suffix in LANGUAGES.items():
                pages = manual[lang]
                # Pictures at most 16 cm wide in print: 600 px at 96 dpi.
                def linked(name):
                    return f"shots/{name}.png", min(600, png_width(os.path.join(a.shots, name + ".png")))

                def embedded(name):
                    path = os.path.join(a.shots, name + ".png")
                    with open(path, "rb") as f:
                        data = base64.b64encode(f.read()).decode()
                    return f"data:image/png;base64,{data}", min(600, png_width(path))
                write_file(os.path.join(stage, "html", f"manual_{suffix}.html"), document_html(lang, pages, linked))
                office = os.path.join(work, f"HELP_{suffix}.html")
                write_file(office, document_html(lang, pages, embedded))
                office_inputs.append(office)
                write_file(os.path.join(stage, "help", f"HELPTOV_{suffix}.HLP"), topic_file(pages))
                headings = [blocks[0][2] for _, blocks in pages]
                write_file(os.path.join(stage, f"headings_{suffix}.txt"),
                           "\n".join(inline_text(h) for h in headings) + "\n")
            if not a.no_office:
                run_office(["--infilter=HTML (StarWriter)", "--convert-to", "doc:MS Word 97",
                            "--outdir", os.path.join(work, "doc")] + office_inputs, work)
                run_office(["--infilter=HTML (StarWriter)", "--convert-to", "pdf:writer_pdf_Export",
                            "--outdir", os.path.join(work, "pdf")] + office_inputs, work)
                for suffix in LANGUAGES.values():
                    doc = os.path.join(work, "doc", f"HELP_{suffix}.doc")
                    pdf = os.path.join(work, "pdf", f"HELP_{suffix}.pdf")
                    for made in (doc, pdf):
                        if not os.path.isfile(made) or os.path.getsize(made) == 0:
                            raise SourceError(f"LibreOffice did not write {made}")
                    shutil.move(doc, os.path.join(stage, "help", f"HELP_{suffix}.DOC"))
                    shutil.move(pdf, os.path.join(stage, "pdf", f"manual_{suffix}.pdf"))
            os.makedirs(a.out, exist_ok=True)
            for entry in os.listdir(stage):
                target = os.path.join(a.out, entry)
                if os.path.isdir(target):
                    shutil.rmtree(target)
                elif os.path.exists(target):
                    os.remove(target)
                shutil.move(os.path.join(stage, entry), target)
        finally:
            shutil.rmtree(work, ignore_errors=True)
    except SourceError as e:
        print(f"make_manual: {e}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
