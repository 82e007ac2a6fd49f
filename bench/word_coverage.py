#!/usr/bin/env python3
"""How much of a PDF's text reaches the page HTML, in order.

For every page of every PDF given, takes the words that pdftotext (poppler-utils) finds on the page
and the words of the page HTML that corvaset-cli writes, and counts the pdftotext words that the
HTML has in the same order (the matching blocks of the two word sequences). Prints the share per
page where it is below 100 %, and per PDF and per label.

    bench/word_coverage.py [--cli PATH] [--verbose] [LABEL=]PDF...

LABEL groups PDFs (for example by the program that made them); a PDF without one is its own label.
Words are what lies between white space; marks of writing direction (U+200E, U+200F, U+202A to
U+202E, U+2066 to U+2069), which both sides put around right-to-left text, are left out. The HTML's
words are its lines' texts with the tags left out; a line that ends in a hyphen is joined to the
next line without it where pdftotext has the joined word, as pdftotext joins a word broken over two
lines of a paragraph. --verbose lists the pdftotext words that the HTML lacks, page by page.
"""

import argparse
import difflib
import html
import os
import re
import subprocess
import sys
import tempfile

LINE = re.compile(r'<div class="txt" style="[^"]*">(.*)</div>$')
TAG = re.compile(r"<[^>]*>")
HYPHENS = ("-", "\u00ad", "\u2010")
# Marks of writing direction, which both sides may add to a right-to-left line; not words.
DIRECTION_MARKS = dict.fromkeys([0x200E, 0x200F, *range(0x202A, 0x202F), *range(0x2066, 0x206A)])


def words_of(text):
    return [word for word in text.translate(DIRECTION_MARKS).split() if word]


def html_lines(path):
    lines = []
    with open(path, encoding="utf-8", errors="replace") as page:
        for row in page:
            match = LINE.match(row.rstrip("\n"))
            if match:
                lines.append(html.unescape(TAG.sub("", match.group(1))))
    return lines


def html_words(path, known=frozenset()):
    """The words of the page HTML; a line ending in a hyphen joins the next line without the hyphen
    where pdftotext has the joined word (`known`), as pdftotext joins a word broken over two lines
    of one paragraph."""
    words = []
    broken = None
    for line in html_lines(path):
        line_words = words_of(line)
        if not line_words:
            continue
        if broken is not None and broken[:-1] + line_words[0] in known:
            words[-1] = broken[:-1] + line_words.pop(0)
        words.extend(line_words)
        broken = words[-1] if line_words and words[-1].endswith(HYPHENS) and len(words[-1]) > 1 else None
    return words


def pdftotext_words(pdf, page):
    text = subprocess.run(["pdftotext", "-q", "-enc", "UTF-8", "-f", str(page), "-l", str(page), pdf, "-"],
                          check=True, capture_output=True).stdout.decode("utf-8", "replace")
    return words_of(text)


def page_count(pdf):
    info = subprocess.run(["pdfinfo", pdf], check=True, capture_output=True).stdout.decode("utf-8", "replace")
    return int(re.search(r"^Pages:\s+(\d+)", info, re.M).group(1))


def matched(reference, candidate):
    matcher = difflib.SequenceMatcher(None, reference, candidate, autojunk=False)
    blocks = matcher.get_matching_blocks()
    found = [False] * len(reference)
    for block in blocks:
        for i in range(block.a, block.a + block.size):
            found[i] = True
    return sum(found), [word for word, hit in zip(reference, found) if not hit]


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--cli", default=os.path.join(here, "..", "build", "bin", "corvaset-cli"))
    parser.add_argument("--verbose", action="store_true")
    parser.add_argument("pdfs", nargs="+", metavar="[LABEL=]PDF")
    args = parser.parse_args()

    totals = {}
    with tempfile.TemporaryDirectory(prefix="lumarch-words-") as work:
        for number, item in enumerate(args.pdfs):
            label, _, pdf = item.rpartition("=")
            label = label or os.path.basename(pdf)
            out = os.path.join(work, str(number))
            # The text is all that counts here: the smallest page images are the quickest.
            result = subprocess.run([args.cli, pdf, out, "-q", "-r", "1"]).returncode
            if result != 0:
                print(f"{pdf}: corvaset-cli gave {result}", file=sys.stderr)
                continue
            pdf_words = pdf_hits = 0
            for page in range(1, page_count(pdf) + 1):
                reference = pdftotext_words(pdf, page)
                found = html_words(os.path.join(out, f"page{page}.html"), frozenset(reference))
                hits, missing = matched(reference, found)
                pdf_words += len(reference)
                pdf_hits += hits
                if hits < len(reference):
                    print(f"  {os.path.basename(pdf)} page {page}: {hits}/{len(reference)}")
                    if args.verbose:
                        print("    missing: " + " ".join(missing))
            share = 100.0 * pdf_hits / pdf_words if pdf_words else 100.0
            print(f"{label}: {os.path.basename(pdf)}: {pdf_hits}/{pdf_words} words ({share:.2f} %)")
            words, hits = totals.get(label, (0, 0))
            totals[label] = (words + pdf_words, hits + pdf_hits)

    print()
    print("| producer | words (pdftotext) | in the HTML, in order | share |")
    print("|---|---|---|---|")
    for label, (words, hits) in totals.items():
        share = 100.0 * hits / words if words else 100.0
        print(f"| {label} | {words} | {hits} | {share:.2f} % |")


if __name__ == "__main__":
    main()
