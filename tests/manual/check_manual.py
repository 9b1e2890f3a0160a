#!/usr/bin/python3
"""Checks of the manual's picture maker and pipeline, run by ctest.

  check_manual.py faults    --tool T --shot-list L          the picture maker fails loudly
  check_manual.py sources   --maker M --shots S --shot-list L --sample DIR
                                                             the pipeline refuses bad sources
  check_manual.py documents --maker M --shots S --shot-list L --source DIR --out OUT
                                                             documents made and readable
  check_manual.py coverage  --shots S --source DIR --src SRC
                                                             every window has a page and a picture
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile

failures = []


def fail(what):
    failures.append(what)
    print("FAIL: " + what, file=sys.stderr)


def run(cmd, **kw):
    return subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, **kw)


# ------------------------------------------------------------ picture maker

FAULTS = [
    # name, shot line, what the message must say
    ("unknown window", "x | no-such-window | - | -", "unknown window \"no-such-window\""),
    ("unknown state", "x | desk-borrow | no-such-state | -", "unknown state \"no-such-state\""),
    ("state of another window", "x | about | copies-staged | -", "state copies-staged does not apply to window about"),
    ("missing control", "x | about | - | lblVersion btnNoSuchButton", "control btnNoSuchButton not found in frmABOUT"),
    ("hidden control", "x | label-printing | - | btnYES", "control btnYES is hidden in frmCetakLabel"),
    ("state not reached", "x | desk-borrow | copies-staged,copies-staged | -", "not reached"),
    ("bad list line", "x | about | -", "line 1: expected 4 fields"),
]


def check_faults(a):
    for name, line, message in FAULTS:
        with tempfile.TemporaryDirectory() as tmp:
            shots = os.path.join(tmp, "shots.txt")
            with open(shots, "w") as f:
                f.write(line + "\n")
            out = os.path.join(tmp, "out")
            r = run([a.tool, shots, out], env=dict(os.environ, QT_QPA_PLATFORM="offscreen"), timeout=300)
            if r.returncode == 0:
                fail(f"{name}: the picture maker succeeded")
            if message not in r.stderr:
                fail(f"{name}: message lacks '{message}': {r.stderr.strip()[-400:]}")
            if "shot x" not in r.stderr and "line 1" not in r.stderr:
                fail(f"{name}: the message does not name the shot: {r.stderr.strip()[-300:]}")
            if os.path.exists(os.path.join(out, "x.png")):
                fail(f"{name}: a picture was written")
    # A good shot next to a bad one is still written, and the run still fails.
    with tempfile.TemporaryDirectory() as tmp:
        shots = os.path.join(tmp, "shots.txt")
        with open(shots, "w") as f:
            f.write("good | about | - | lblVersion btnClose\nbad | about | - | btnGone\n")
        out = os.path.join(tmp, "out")
        r = run([a.tool, shots, out], env=dict(os.environ, QT_QPA_PLATFORM="offscreen"), timeout=300)
        if r.returncode == 0 or not os.path.isfile(os.path.join(out, "good.png")) or \
                os.path.exists(os.path.join(out, "bad.png")):
            fail("mixed list: expected good.png only and a failed run")


# ------------------------------------------------------------ pipeline

def copy_sample(sample, tmp):
    src = os.path.join(tmp, "src")
    shutil.copytree(sample, src)
    return src


def edit(path, old, new):
    with open(path, encoding="utf-8") as f:
        text = f.read()
    if old not in text:
        raise SystemExit(f"check_manual: fixture text '{old}' not in {path}")
    with open(path, "w", encoding="utf-8") as f:
        f.write(text.replace(old, new, 1))


SOURCE_FAULTS = [
    # name, file, old text, new text, message
    ("picture not in the list", "en/02-desk.md", "![desk-borrow]", "![desk-borrowing]",
     "picture desk-borrowing is not in the shot list"),
    ("topic given twice", "en/03-finding.md", "{topic=150}", "{topic=160}", "topic 160 is also in"),
    ("marker beyond the picture's controls", "en/03-finding.md", "Scan a code into ①.", "Scan a code into ⑨.",
     "marker ⑨ but picture label-printing has 4 marked controls"),
    ("marker without a picture", "en/03-finding.md", "Type a text and choose", "Type a text in ① and choose",
     "marker ① with no picture above it"),
    ("step out of order", "en/01-start.md", "2. Change the folders", "3. Change the folders", "step 3 where 2 was due"),
    ("translation differs", "id/02-desk.md", "## Penghapusan buku {topic=230}", "## Penghapusan buku",
     "differ from en/02-desk.md"),
    ("page in one language only", None, None, None, "pages only in one language"),
    ("second page title", "en/01-start.md", "## Signing in", "# Signing in", "a second '#' heading on one page"),
]


def check_sources(a):
    for name, file, old, new, message in SOURCE_FAULTS:
        with tempfile.TemporaryDirectory() as tmp:
            src = copy_sample(a.sample, tmp)
            if file:
                edit(os.path.join(src, file), old, new)
            else:
                os.remove(os.path.join(src, "id", "03-finding.md"))
            out = os.path.join(tmp, "out")
            os.makedirs(os.path.join(out, "help"))
            with open(os.path.join(out, "help", "HELPTOV_EN.HLP"), "w") as f:
                f.write("earlier\n")
            r = run([sys.executable, a.maker, "--source", src, "--shots", a.shots, "--shot-list", a.shot_list,
                     "--out", out, "--no-office"])
            if r.returncode == 0:
                fail(f"{name}: the pipeline accepted it")
            if message not in r.stderr:
                fail(f"{name}: message lacks '{message}': {r.stderr.strip()}")
            with open(os.path.join(out, "help", "HELPTOV_EN.HLP")) as f:
                if f.read() != "earlier\n":
                    fail(f"{name}: the earlier output was changed")


def headings_of(out, suffix):
    with open(os.path.join(out, f"headings_{suffix}.txt"), encoding="utf-8") as f:
        return [h for h in f.read().split("\n") if h]


def page_headings(source, lang):
    out = []
    for n in sorted(os.listdir(os.path.join(source, lang))):
        if n.endswith(".md"):
            with open(os.path.join(source, lang, n), encoding="utf-8") as f:
                first = f.readline().rstrip("\n")
            out.append(re.sub(r" \{topic=\d+\}$", "", first[2:]).replace("**", "").replace("`", ""))
    return out


def flat(text):
    return re.sub(r"\s+", " ", text)


def check_documents(a):
    r = run([sys.executable, a.maker, "--source", a.source, "--shots", a.shots, "--shot-list", a.shot_list,
             "--out", a.out], timeout=1200)
    if r.returncode != 0:
        fail("the pipeline failed: " + r.stderr)
        return
    with tempfile.TemporaryDirectory() as tmp:
        for lang, suffix in (("en", "EN"), ("id", "ID")):
            expected = page_headings(a.source, lang)
            if headings_of(a.out, suffix) != expected:
                fail(f"{suffix}: headings list {headings_of(a.out, suffix)} != {expected}")
            pdf = os.path.join(a.out, "pdf", f"manual_{suffix}.pdf")
            r = run(["pdftotext", "-enc", "UTF-8", pdf, "-"])
            if r.returncode != 0:
                fail(f"{pdf}: pdftotext failed: {r.stderr}")
            text = flat(r.stdout)
            for h in expected:
                if flat(h) not in text:
                    fail(f"{pdf}: heading '{h}' not found")
            r = run(["pdfimages", "-list", pdf])
            if r.returncode != 0 or len(r.stdout.strip().split("\n")) <= 2:
                fail(f"{pdf}: no pictures")
            # The .DOC as LibreOffice Writer reads it, back to text.
            doc = os.path.join(a.out, "help", f"HELP_{suffix}.DOC")
            with open(doc, "rb") as f:
                if f.read(8) != b"\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1":
                    fail(f"{doc}: not a Word 97 document")
            profile = os.path.join(tmp, "profile")
            r = run(["soffice", "--headless", "--norestore", f"-env:UserInstallation=file://{profile}",
                     "--convert-to", "txt:Text (encoded):UTF8", "--outdir", os.path.join(tmp, suffix), doc],
                    timeout=600)
            txt = os.path.join(tmp, suffix, f"HELP_{suffix}.txt")
            if r.returncode != 0 or not os.path.isfile(txt):
                fail(f"{doc}: LibreOffice could not open it: {r.stdout} {r.stderr}")
                continue
            with open(txt, encoding="utf-8-sig") as f:
                text = flat(f.read())
            for h in expected:
                if flat(h) not in text:
                    fail(f"{doc}: heading '{h}' not found")
            # Pictures are inside the document, not linked beside it.
            if os.path.getsize(doc) < 20000:
                fail(f"{doc}: too small to hold its pictures")
            # The topic file: every topic of the source once, pictures beside it.
            hlp = os.path.join(a.out, "help", f"HELPTOV_{suffix}.HLP")
            with open(hlp, encoding="utf-8") as f:
                topics = re.findall(r"^#topic (\d+) ", f.read(), re.M)
            wanted = []
            for n in sorted(os.listdir(os.path.join(a.source, lang))):
                with open(os.path.join(a.source, lang, n), encoding="utf-8") as f:
                    wanted += re.findall(r"^#{1,2} .*\{topic=(\d+)\}$", f.read(), re.M)
            if sorted(topics, key=int) != sorted(wanted, key=int):
                fail(f"{hlp}: topics {topics} != {sorted(wanted, key=int)}")
            with open(hlp, encoding="utf-8") as f:
                for pic in re.findall(r"^#picture (\S+)", f.read(), re.M):
                    if not os.path.isfile(os.path.join(a.out, "help", pic)):
                        fail(f"{hlp}: picture {pic} is not beside the topic file")
            html = os.path.join(a.out, "html", f"manual_{suffix}.html")
            with open(html, encoding="utf-8") as f:
                for pic in re.findall(r'<img src="([^"]+)"', f.read()):
                    if not os.path.isfile(os.path.join(a.out, "html", pic)):
                        fail(f"{html}: picture {pic} is missing")


# ------------------------------------------------------------ coverage

def window_sources(src, object_name):
    """The source files that name the window (its constructor sets the name)."""
    found = []
    for root, _, files in os.walk(src):
        for n in files:
            if n.endswith(".cpp"):
                path = os.path.join(root, n)
                with open(path, encoding="utf-8", errors="replace") as f:
                    if f'"{object_name}"' in f.read():
                        found.append(path)
    return found


def check_coverage(a):
    with open(os.path.join(a.shots, "windows.txt"), encoding="utf-8") as f:
        rows = [[c.strip() for c in line.split("|")] for line in f if line.strip() and not line.startswith("#")]
    used = {}
    topics = {}
    for lang in ("en", "id"):
        used[lang] = set()
        topics[lang] = set()
        for n in os.listdir(os.path.join(a.source, lang)):
            if n.endswith(".md"):
                with open(os.path.join(a.source, lang, n), encoding="utf-8") as f:
                    text = f.read()
                used[lang] |= set(re.findall(r"^!\[([a-z0-9-]+)\]$", text, re.M))
                topics[lang] |= {int(t) for t in re.findall(r"\{topic=(\d+)\}$", text, re.M)}
    for key, object_name, topic, shots in rows:
        shots = shots.split()
        if not shots:
            fail(f"window {key} ({object_name}) has no picture in the shot list")
            continue
        for lang in ("en", "id"):
            if not set(shots) & used[lang]:
                fail(f"window {key}: no {lang} page shows any of its pictures ({', '.join(shots)})")
            if int(topic) and int(topic) not in topics[lang]:
                fail(f"window {key}: its help topic {topic} has no {lang} page")
        sources = window_sources(a.src, object_name)
        if not sources:
            fail(f"window {key}: no source names {object_name}")
        for shot in shots:
            png = os.path.join(a.shots, shot + ".png")
            if not os.path.isfile(png):
                fail(f"window {key}: picture {shot}.png was not made")
                continue
            for s in sources:
                if os.path.getmtime(png) < os.path.getmtime(s):
                    fail(f"picture {shot}.png is older than {os.path.relpath(s, a.src)}")


def main():
    p = argparse.ArgumentParser()
    p.add_argument("check", choices=["faults", "sources", "documents", "coverage"])
    for opt in ("--tool", "--maker", "--shots", "--shot-list", "--sample", "--source", "--out", "--src"):
        p.add_argument(opt)
    a = p.parse_args()
    {"faults": check_faults, "sources": check_sources, "documents": check_documents,
     "coverage": check_coverage}[a.check](a)
    if failures:
        print(f"{len(failures)} failure(s)", file=sys.stderr)
        return 1
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
