#!/usr/bin/python3
"""How closely converted pages look like the PDF, classic pages against faithful ones, in Chromium.

For every PDF given, converts its first pages with corvaset-cli in both formats, then per page:

- words: the engine's words (lumarch_layout_dump; words joined without a space count as one) against
  the words that the browser lays out (tests/browser/word-boxes.js: DOM Range rectangles and a
  baseline marker per word, headless Chromium at 100 %), matched in order by their text. Recall is
  the share of the engine's words found; for the found words of upright lines: the left edge's
  distance (median, 95th percentile), the baseline's (95th percentile), the width ratio's distance
  from 1 (median) and the share of words more than 2 pt off at their left edge or baseline.
- ink: a screenshot of the page at 150 dpi (window of the crop box in CSS pixels, device scale
  150/72) against `pdftoppm -r 150 -cropbox`; ink is a pixel darker than 160 (of 255) in any
  channel; "pdf" is the share of the PDF's ink that has ink of the screenshot within 2 pixels,
  "html" the reverse.
- cost: the conversion's wall time (median of three, all pages of the range) and the output's size.

    bench/faithful_look.py [--build DIR] [--first P] [--pages N] [--work DIR] [--screens DIR] [LABEL=]PDF...

Needs chromium, pdftoppm (poppler-utils), python3-numpy and python3-pil, and a build with the
benchmarks (corvaset-cli and lumarch_layout_dump). --screens keeps side-by-side pictures of every
page (PDF left, faithful middle, classic right).
"""

import argparse
import html
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
import urllib.parse

import numpy as np
from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
WORD_BOXES = os.path.join(HERE, "..", "tests", "browser", "word-boxes.js")
DPI = 150
CHROMIUM = [
    "chromium", "--headless", "--no-sandbox", "--disable-gpu", "--no-first-run", "--no-default-browser-check",
    "--disable-background-networking", "--disable-component-update", "--disable-sync", "--disable-extensions",
    "--hide-scrollbars", "--host-resolver-rules=MAP * ~NOTFOUND",
]
MARKS = {0x200E, 0x200F, 0x202A, 0x202B, 0x202C, 0x202D, 0x202E, 0x2066, 0x2067, 0x2068, 0x2069}


def chromium(args, url, profile):
    run = subprocess.run(CHROMIUM + ["--user-data-dir=" + profile] + args + [url], capture_output=True,
                         timeout=180)
    return run.stdout.decode("utf-8", "replace")


def engine_pages(dump, pdf, first, last):
    """Per page: (width, height, tokens); a token is (text, rotation, xMin, xMax, baseline)."""
    out = subprocess.run([dump, pdf, str(first), str(last)], capture_output=True, check=True).stdout
    pages = {}
    page = None
    token = None
    rotation = 0

    def close():
        nonlocal token
        if token is not None and token[0]:
            pages[page][2].append(tuple(token))
        token = None

    for raw in out.decode("utf-8", "replace").splitlines():
        f = raw.split("\t")
        if f[0] == "page":
            close()
            page = int(f[1])
            pages[page] = (float(f[2]), float(f[3]), [])
        elif f[0] == "line":
            close()
            rotation = int(f[1])
        elif f[0] == "word":
            xmin, _ymin, xmax, _ymax, base = map(float, f[1:6])
            space, invisible = f[6] == "1", f[7] == "1"
            text = "".join(c for c in html.unescape(f[8]) if ord(c) not in MARKS)
            if token is None:
                token = [text, rotation, xmin, xmax, base]
            else:
                token[0] += text
                token[2] = min(token[2], xmin)
                token[3] = max(token[3], xmax)
            if space:
                close()
    close()
    return pages


def browser_words(page_html, profile):
    """The words the browser lays out: (text, left, right, baseline)."""
    folder = os.path.dirname(page_html)
    probe = os.path.join(folder, "measure-" + os.path.basename(page_html))
    with open(page_html, encoding="utf-8") as f:
        text = f.read()
    with open(WORD_BOXES, encoding="utf-8") as f:
        script = f.read()
    with open(probe, "w", encoding="utf-8") as f:
        f.write(text.replace("</body>", "<script>\n" + script + "</script>\n</body>"))
    dom = chromium(["--dump-dom", "--virtual-time-budget=5000"], "file://" + probe, profile)
    os.remove(probe)
    start = dom.rfind('<pre id="word-boxes">')
    words = []
    if start < 0:
        return None
    for line in html.unescape(dom[start + len('<pre id="word-boxes">'):]).splitlines():
        if line.startswith("end"):
            break
        f = line.split(" ")
        if len(f) < 6:
            continue
        words.append((urllib.parse.unquote(f[5]), float(f[0]), float(f[2]), float(f[4])))
    return words


def match(engine, browser):
    """Pairs of (engine token, browser word) matched in order by text."""
    import difflib
    a = [t[0] for t in engine]
    b = [w[0] for w in browser]
    pairs = []
    for block in difflib.SequenceMatcher(None, a, b, autojunk=False).get_matching_blocks():
        for k in range(block.size):
            pairs.append((engine[block.a + k], browser[block.b + k]))
    return pairs


def ink(path):
    image = np.asarray(Image.open(path).convert("RGB"))
    return (image < 160).any(axis=2)


def dilate(mask, r):
    out = mask.copy()
    h, w = mask.shape
    for dy in range(-r, r + 1):
        for dx in range(-r, r + 1):
            shifted = np.zeros_like(mask)
            ys, yd = (slice(dy, h), slice(0, h - dy)) if dy >= 0 else (slice(0, h + dy), slice(-dy, h))
            xs, xd = (slice(dx, w), slice(0, w - dx)) if dx >= 0 else (slice(0, w + dx), slice(-dx, w))
            shifted[yd, xd] = mask[ys, xs]
            out |= shifted
    return out


def ink_match(pdf_png, shot_png):
    a, b = ink(pdf_png), ink(shot_png)
    h, w = min(a.shape[0], b.shape[0]), min(a.shape[1], b.shape[1])
    a, b = a[:h, :w], b[:h, :w]
    near_b, near_a = dilate(b, 2), dilate(a, 2)
    pdf_share = (a & near_b).sum() / max(a.sum(), 1)
    html_share = (b & near_a).sum() / max(b.sum(), 1)
    return float(pdf_share), float(html_share)


def percentile(values, p):
    if not values:
        return float("nan")
    values = sorted(values)
    return values[min(len(values) - 1, int(round(p / 100 * (len(values) - 1))))]


def convert(cli, pdf, folder, first, last, faithful):
    times = []
    for _ in range(3):
        shutil.rmtree(folder, ignore_errors=True)
        args = [cli, pdf, folder, "-q", "-f", str(first), "-l", str(last)] + (["-faithful"] if faithful else [])
        begin = time.monotonic()
        subprocess.run(args, check=False)
        times.append(time.monotonic() - begin)
    size = sum(os.path.getsize(os.path.join(folder, n)) for n in os.listdir(folder))
    return statistics.median(times), size


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(HERE, "..", "build"))
    parser.add_argument("--first", type=int, default=1)
    parser.add_argument("--pages", type=int, default=4)
    parser.add_argument("--work")
    parser.add_argument("--screens")
    parser.add_argument("pdfs", nargs="+")
    options = parser.parse_args()
    cli = os.path.join(options.build, "bin", "corvaset-cli")
    dump = os.path.join(options.build, "bench", "lumarch_layout_dump")
    work = options.work or tempfile.mkdtemp(prefix="faithful-look-")
    os.makedirs(work, exist_ok=True)
    profile = tempfile.mkdtemp(prefix="faithful-look-profile-")
    if options.screens:
        os.makedirs(options.screens, exist_ok=True)
    rows = []
    for spec in options.pdfs:
        label, _, pdf = spec.rpartition("=")
        label = label or os.path.splitext(os.path.basename(pdf))[0]
        pages_count = int(subprocess.run(["pdfinfo", pdf], capture_output=True, text=True).stdout.split(
            "Pages:")[1].split()[0])
        first = min(options.first, pages_count)
        last = min(first + options.pages - 1, pages_count)
        engine = engine_pages(dump, pdf, first, last)
        pdftoppm = os.path.join(work, label + "-pdf")
        subprocess.run(["pdftoppm", "-r", str(DPI), "-cropbox", "-png", "-f", str(first), "-l", str(last), pdf,
                        pdftoppm], check=True)
        for faithful in (False, True):
            kind = "faithful" if faithful else "classic"
            folder = os.path.join(work, label + "-" + kind)
            seconds, size = convert(cli, pdf, folder, first, last, faithful)
            found = total = 0
            lefts, bases, widths, inks_pdf, inks_html = [], [], [], [], []
            for page in range(first, last + 1):
                width, height, tokens = engine[page]
                words = browser_words(os.path.join(folder, "page%d.html" % page), profile) or []
                pairs = match(tokens, words)
                total += len(tokens)
                found += len(pairs)
                for token, word in pairs:
                    if token[1] != 0:
                        continue
                    lefts.append(abs(word[1] - token[2]))
                    bases.append(abs(word[3] - token[4]))
                    if token[3] - token[2] > 1:
                        widths.append(abs((word[2] - word[1]) / (token[3] - token[2]) - 1))
                shot = os.path.join(work, "%s-%s-%d.png" % (label, kind, page))
                chromium(["--screenshot=" + shot, "--window-size=%d,%d" % (round(width), round(height)),
                          "--force-device-scale-factor=%.6f" % (DPI / 72), "--virtual-time-budget=3000"],
                         "file://" + os.path.join(folder, "page%d.html" % page), profile)
                digits = len(str(pages_count))
                pdf_png = "%s-%0*d.png" % (pdftoppm, digits, page)
                a, b = ink_match(pdf_png, shot)
                inks_pdf.append(a)
                inks_html.append(b)
                if options.screens and faithful:
                    classic = os.path.join(work, "%s-classic-%d.png" % (label, page))
                    images = [Image.open(p).convert("RGB") for p in (pdf_png, shot, classic)]
                    h = max(i.height for i in images)
                    side = Image.new("RGB", (sum(i.width for i in images) + 20, h), "grey")
                    x = 0
                    for i in images:
                        side.paste(i, (x, 0))
                        x += i.width + 10
                    side.save(os.path.join(options.screens, "%s-page%d.png" % (label, page)))
            off = sum(1 for l, b in zip(lefts, bases) if l > 2 or b > 2)
            rows.append((label, kind, last - first + 1, 100 * found / max(total, 1), statistics.median(lefts) if lefts else 0,
                         percentile(lefts, 95), percentile(bases, 95),
                         100 * (statistics.median(widths) if widths else 0), 100 * off / max(len(lefts), 1),
                         min(inks_pdf), min(inks_html), seconds, size / 1024))
    print("| document | format | pages | recall % | left median pt | left p95 pt | baseline p95 pt | "
          "median abs(width ratio - 1) % | off > 2 pt % | ink pdf (min page) | ink html (min page) | "
          "time s | size KiB |")
    print("|---|---|---|---|---|---|---|---|---|---|---|---|---|")
    for r in rows:
        print("| %s | %s | %d | %.1f | %.2f | %.2f | %.2f | %.1f | %.1f | %.3f | %.3f | %.2f | %.0f |" % r)
    shutil.rmtree(profile, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
