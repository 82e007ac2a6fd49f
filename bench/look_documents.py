#!/usr/bin/python3
"""Writes small PDFs of many kinds for measuring the look of faithful pages.

    bench/look_documents.py FOLDER [KIND...]

Writes FOLDER/KIND.pdf for every kind (all of them when none is named), two to four pages each,
drawn with cairo as real PDF producers draw them, so that the fonts are embedded the ways such
producers embed them:

- office: a report in Liberation Serif and Sans (TrueType, embedded as simple subsets and, for the
  glyphs outside their 8-bit encoding, CID-keyed ones): headings, a coloured heading, bold and italic
  words, a table of right-aligned numbers with wide gaps between its cells, a footnote;
- slides: 16:9 pages (960 x 540 pt) of large coloured DejaVu Sans and Liberation Sans Bold text,
  bullets, white text on a dark band, a label turned a quarter turn and one turned by 30 degrees;
- cff: the URW fonts (CFF-flavoured OpenType, embedded as CFF subsets) of every family, with
  ligatures, fractions, superior figures and ordinals from their OpenType features, Greek and
  signs in Standard Symbols PS and Dingbats in D050000L (symbol fonts, whose glyphs stand at Latin
  codes, as in documents set in Symbol and Zapf Dingbats);
- cjk: Chinese (and a line of Japanese) in WenQuanYi Micro Hei mixed with Latin words and figures;
- arabic: right-to-left Arabic paragraphs (some with vowel marks) mixed with figures and Latin
  words, and Hebrew lines, shaped by Pango in DejaVu Sans;
- type3: text in a Type 3 font whose glyphs are paths (a cairo user font drawing the outlines of
  DejaVu Serif), beside ordinary TrueType text;
- rotated: ordinary text on pages turned by /Rotate 90 (page 1) and 270 (page 3) by qpdf, and a
  landscape page (page 4): /Rotate 90 with its content drawn turned the other way, upright when shown.

Text is shaped and laid out by Pango (PangoCairo), with metrics unhinted and glyph positions not
rounded, as in a document's own layout. The documents are the same bytes on every run with the same
packages: the text is fixed, the creation date is a fixed one (cairo's PDF metadata), and qpdf makes
its document identifier from the content (--deterministic-id).

Runs with Debian's Python 3 (/usr/bin/python3) and needs these Debian packages: python3-cairo,
python3-gi, python3-gi-cairo, gir1.2-pango-1.0, python3-fonttools (the type3 kind's outlines), qpdf
(the rotated kind), and the fonts fonts-liberation2, fonts-dejavu-core, fonts-urw-base35 and
fonts-wqy-microhei.
"""

import ctypes
import ctypes.util
import math
import os
import shutil
import subprocess
import sys
import tempfile

import cairo
import gi

gi.require_version("Pango", "1.0")
gi.require_version("PangoCairo", "1.0")
from gi.repository import Pango, PangoCairo  # noqa: E402

CREATE_DATE = "2026-01-01T00:00:00Z"
LETTER = (612, 792)
A4 = (595.276, 841.89)
SLIDE = (960, 540)
DEJAVU_SERIF = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf"

BLACK = (0, 0, 0)
NAVY = (0.10, 0.20, 0.50)
RED = (0.75, 0.10, 0.10)
GREEN = (0.05, 0.45, 0.20)
ORANGE = (0.90, 0.45, 0.05)
GREY = (0.35, 0.35, 0.35)
WHITE = (1, 1, 1)


class Document:
    """A PDF being drawn: pages of text laid out by Pango at points, top-left origin."""

    def __init__(self, path, size, title):
        self.surface = cairo.PDFSurface(path, *size)
        self.surface.set_metadata(cairo.PDFMetadata.CREATE_DATE, CREATE_DATE)
        self.surface.set_metadata(cairo.PDFMetadata.TITLE, title)
        self.surface.set_metadata(cairo.PDFMetadata.CREATOR, "Lumarch look benchmark")
        self.cr = cairo.Context(self.surface)
        self.size = size
        options = cairo.FontOptions()
        options.set_hint_metrics(cairo.HINT_METRICS_OFF)
        options.set_hint_style(cairo.HINT_STYLE_NONE)
        self.font_options = options

    def layout(self, markup, family, size, width=None, align=Pango.Alignment.LEFT, wrap=Pango.WrapMode.WORD,
               spacing=0.0, justify=False):
        layout = PangoCairo.create_layout(self.cr)
        context = layout.get_context()
        PangoCairo.context_set_font_options(context, self.font_options)
        PangoCairo.context_set_resolution(context, 72)
        context.set_round_glyph_positions(False)
        layout.context_changed()
        # The comma ends the family, so that a family name such as "Nimbus Roman" keeps its last word.
        font = Pango.FontDescription.from_string(family + ",")
        font.set_absolute_size(size * Pango.SCALE)
        layout.set_font_description(font)
        if width is not None:
            layout.set_width(int(width * Pango.SCALE))
            layout.set_wrap(wrap)
        layout.set_alignment(align)
        layout.set_justify(justify)
        if spacing:
            layout.set_spacing(int(spacing * Pango.SCALE))
        layout.set_markup(markup, -1)
        return layout

    def text(self, x, y, markup, family, size, color=BLACK, angle=0.0, **kwargs):
        """Draws markup with its top left at (x, y), turned counter-clockwise by angle degrees about
        that point; returns the height it took (before turning)."""
        layout = self.layout(markup, family, size, **kwargs)
        cr = self.cr
        cr.save()
        cr.translate(x, y)
        if angle:
            cr.rotate(-math.radians(angle))
        cr.set_source_rgb(*color)
        PangoCairo.update_layout(cr, layout)
        cr.move_to(0, 0)
        PangoCairo.show_layout(cr, layout)
        cr.restore()
        return layout.get_extents()[1].height / Pango.SCALE

    def width_of(self, markup, family, size):
        return self.layout(markup, family, size).get_extents()[1].width / Pango.SCALE

    def rule(self, x0, y0, x1, y1, width=0.5, color=BLACK):
        cr = self.cr
        cr.save()
        cr.set_source_rgb(*color)
        cr.set_line_width(width)
        cr.move_to(x0, y0)
        cr.line_to(x1, y1)
        cr.stroke()
        cr.restore()

    def box(self, x, y, w, h, color):
        cr = self.cr
        cr.save()
        cr.set_source_rgb(*color)
        cr.rectangle(x, y, w, h)
        cr.fill()
        cr.restore()

    def next_page(self, size=None):
        self.cr.show_page()
        if size:
            self.surface.set_size(*size)
            self.size = size

    def close(self):
        self.cr.show_page()
        self.surface.finish()


def paragraphs(doc, x, y, width, texts, family, size, gap=None, **kwargs):
    """Draws paragraphs one under the other; returns the y under the last."""
    for markup in texts:
        y += doc.text(x, y, markup, family, size, width=width, **kwargs)
        y += size * 0.6 if gap is None else gap
    return y


# ---- office --------------------------------------------------------------------------------------

OFFICE_BODY = [
    "The regional offices converted <b>1,284 documents</b> in the first quarter, a rise of "
    "<i>eighteen per cent</i> on the same quarter of last year. Most of the growth came from the "
    "northern office, which moved its archive of scanned contracts to the new batch converter in "
    "February and finished the work in six weeks.",
    "Two things made the difference. First, the converter keeps each page's text where the document "
    "puts it, so that the archive's readers find a clause by searching the page rather than by reading "
    "the scan. Second, a batch that stops half way can be started again without losing the pages "
    "already written: the <b>February power cut</b> cost the northern office an afternoon, not a week.",
    "The southern office has not moved yet. Its documents are mostly drawings with labels set at an "
    "angle, and the team wants to see how the <i>faithful</i> page format shows them before it "
    "commits<span rise=\"4000\" size=\"7000\">1</span>. A trial on two hundred sheets is planned "
    "for May.",
]

OFFICE_TABLE = [
    ("Office", "Documents", "Pages", "Hours", "Pages an hour"),
    ("Northern", "612", "18,904", "41.5", "455.5"),
    ("Eastern", "348", "7,215", "19.0", "379.7"),
    ("Western", "251", "5,020", "14.25", "352.3"),
    ("Southern", "73", "1,168", "3.5", "333.7"),
    ("All offices", "1,284", "32,307", "78.25", "412.9"),
]


def office(path):
    doc = Document(path, LETTER, "Quarterly conversion report")
    left, width = 72, 468
    serif, sans = "Liberation Serif", "Liberation Sans"
    y = 72
    y += doc.text(left, y, "<b>Quarterly Conversion Report</b>", sans, 22, color=NAVY) + 4
    y += doc.text(left, y, "<i>First quarter, prepared by the records department</i>", serif, 12, color=GREY) + 14
    doc.rule(left, y, left + width, y, 1.0, NAVY)
    y += 14
    y += doc.text(left, y, "<b>1. Summary</b>", sans, 14) + 8
    y = paragraphs(doc, left, y, width, OFFICE_BODY, serif, 11.5, justify=True, spacing=2)
    y += 6
    y += doc.text(left, y, "<b>2. Work by office</b>", sans, 14) + 8
    y = office_table(doc, left, y, width)
    y += 14
    paragraphs(doc, left, y, width, [
        "The table counts every page written, including the pages of documents converted twice after a "
        "change of options. <b>Hours</b> are the hours the converter ran, not the hours of the staff.",
    ], serif, 11.5, justify=True, spacing=2)
    # The footnote, above the bottom margin.
    doc.rule(left, 700, left + 144, 700, 0.5)
    doc.text(left, 706, "<span rise=\"3000\" size=\"6000\">1</span> The format that keeps the document's "
             "own fonts and positions; see the user's guide, section 4.", serif, 9, width=width)
    doc.text(left, 750, "Records department — page 1", serif, 9, color=GREY, width=width,
             align=Pango.Alignment.CENTER)

    doc.next_page()
    y = 72
    y += doc.text(left, y, "<b>3. Costs and plans</b>", sans, 16, color=RED) + 10
    y = paragraphs(doc, left, y, width, [
        "Conversion cost <b>£2,140</b> in machine time and storage, against <b>£9,800</b> for the manual "
        "indexing it replaced. Storage is the larger part: a faithful page keeps its fonts, so a document "
        "of many fonts costs more room than its page images alone.",
        "For the second quarter the department plans three things:",
    ], serif, 11.5, justify=True, spacing=2)
    for item in ["convert the <i>southern</i> drawings after the May trial;",
                 "keep one copy of each font that several documents share;",
                 "check every converted folder against its PDF before the paper copies go."]:
        doc.text(left + 14, y, "•", serif, 11.5)
        y += doc.text(left + 30, y, item, serif, 11.5, width=width - 30) + 5
    y += 10
    y += doc.text(left, y, "<b><i>3.1 Figures for the year so far</i></b>", serif, 13) + 8
    y = office_table(doc, left, y, width, rows=OFFICE_TABLE[:1] + OFFICE_TABLE[2:], shade=True)
    y += 14
    paragraphs(doc, left, y, width, [
        "<i>Note.</i> Figures are rounded to the nearest tenth; totals may differ from the sum of the rows "
        "by a unit in the last place; growth ≈ 18 % → 21 % by the end of the year.",
    ], serif, 10, color=GREY)
    doc.text(left, 750, "Records department — page 2", serif, 9, color=GREY, width=width,
             align=Pango.Alignment.CENTER)
    doc.close()


def office_table(doc, left, y, width, rows=OFFICE_TABLE, shade=False):
    """A table: the first column left-aligned, the others right-aligned with wide gaps between them."""
    family, size = "Liberation Sans", 10.5
    first = 130
    column = (width - first) / (len(rows[0]) - 1)
    doc.rule(left, y, left + width, y, 0.8)
    y += 4
    for index, row in enumerate(rows):
        if shade and index % 2 == 0 and index:
            doc.box(left, y - 2, width, size + 7, (0.90, 0.93, 0.97))
        bold = index == 0 or row[0].startswith("All")
        for col, cell in enumerate(row):
            markup = "<b>%s</b>" % cell if bold else cell
            if col == 0:
                doc.text(left + 2, y, markup, family, size)
            else:
                right = left + first + column * col - 4
                doc.text(right - column + 8, y, markup, family, size, width=column - 8,
                         align=Pango.Alignment.RIGHT)
        y += size + 7
        if index == 0:
            doc.rule(left, y - 2, left + width, y - 2, 0.5)
    doc.rule(left, y, left + width, y, 0.8)
    return y


# ---- slides --------------------------------------------------------------------------------------


def slides(path):
    doc = Document(path, SLIDE, "Converting an archive")
    sans, bold = "DejaVu Sans", "Liberation Sans"

    def bullets(x, y, items, size=26, color=BLACK):
        for item in items:
            doc.text(x, y, "•", sans, size, color=ORANGE)
            y += doc.text(x + size * 1.1, y, item, sans, size, color=color, width=760 - x) + size * 0.45
        return y

    # 1: a title slide on a dark band.
    doc.box(0, 0, 960, 540, (0.96, 0.96, 0.98))
    doc.box(0, 150, 960, 200, NAVY)
    doc.text(70, 180, "<b>Converting an Archive</b>", bold, 60, color=WHITE)
    doc.text(72, 265, "What the faithful page format keeps", sans, 30, color=(1.0, 0.80, 0.35))
    doc.text(72, 440, "Records department · second quarter", sans, 20, color=GREY)

    # 2: bullets and a label turned a quarter turn along the left edge.
    doc.next_page()
    doc.text(90, 50, "<b>Why the document's own fonts</b>", bold, 44, color=NAVY)
    doc.rule(90, 112, 870, 112, 2, ORANGE)
    bullets(110, 140, [
        "Words stand where the PDF puts them",
        "Search and copy find the real text",
        "<b>Bold</b>, <i>italic</i> and <span foreground=\"#bf1a1a\">colour</span> survive",
        "Pages print like the original",
    ])
    doc.text(40, 500, "<b>SECTION 2 — FONTS</b>", bold, 18, color=GREY, angle=90)

    # 3: a chart with a label turned by 30 degrees.
    doc.next_page()
    doc.text(90, 50, "<b>Pages an hour, by office</b>", bold, 44, color=NAVY)
    values = [("Northern", 455.5), ("Eastern", 379.7), ("Western", 352.3), ("Southern", 333.7)]
    base, scale = 460, 0.6
    for i, (name, value) in enumerate(values):
        x = 160 + i * 170
        doc.box(x, base - value * scale, 90, value * scale, (0.25, 0.45, 0.75) if i else ORANGE)
        doc.text(x, base - value * scale - 34, "%.0f" % value, bold, 24, color=BLACK)
        doc.text(x, base + 8, name, sans, 20, color=GREY)
    doc.rule(140, base, 860, base, 1.5)
    doc.text(720, 200, "<b>best so far</b>", bold, 26, color=RED, angle=30)

    # 4: white text on colour, large and small.
    doc.next_page()
    doc.box(0, 0, 960, 540, GREEN)
    doc.text(90, 60, "<b>Next steps</b>", bold, 54, color=WHITE)
    bullets(110, 170, ["Trial on two hundred drawings in May",
                       "One copy of each shared font",
                       "Check every folder before the paper goes"], size=30, color=WHITE)
    doc.text(90, 480, "Questions: records@example.org", sans, 16, color=(0.85, 0.95, 0.88))
    doc.close()


# ---- cff -----------------------------------------------------------------------------------------

CFF_FAMILIES = [
    ("Nimbus Roman", "Nimbus Roman (Times): the office files of a firm, official five-fold filings."),
    ("Nimbus Sans", "Nimbus Sans (Helvetica): signs, forms and the office affair of fifty flights."),
    ("Nimbus Sans Narrow", "Nimbus Sans Narrow: tables of many narrow columns, fitted to the page."),
    ("C059", "C059 (Century Schoolbook): a fine schoolbook face for reading first lessons."),
    ("P052", "P052 (Palatino): a calligraphic roman, elegant in offices and in flyers."),
    ("URW Bookman", "URW Bookman: a sturdy face for the affixed notices of fifty firms."),
    ("URW Gothic", "URW Gothic (Avant Garde): round geometric capitals, ABCDEFG OQS."),
    ("Nimbus Mono PS", "Nimbus Mono PS (Courier): fixed-width code, if (x != 0) { flag = 1; }"),
    ("Z003", "Z003 (Zapf Chancery): a flowing italic for certificates and invitations."),
]


def cff(path):
    doc = Document(path, A4, "URW fonts")
    left, width = 64, 467
    y = 60
    y += doc.text(left, y, "<span weight=\"semibold\">The URW base fonts</span>", "URW Gothic", 24, color=NAVY) + 12
    for family, sample in CFF_FAMILIES:
        y += doc.text(left, y, sample, family, 12.5, width=width) + 4
        y += doc.text(left, y, "<i>%s in italic, with the fi, fl and ffi of its ligatures: efficient "
                      "offices file affluent flows.</i>" % family, family, 10.5, width=width, color=GREY) + 10
    y += 6
    doc.text(left, y, "<b>Bold:</b> <b><i>Bold italic:</i></b> the quick brown fox jumps over the lazy dog.",
             "Nimbus Roman", 12.5, width=width)

    doc.next_page()
    y = 60
    y += doc.text(left, y, "<b>Figures from OpenType features</b>", "C059", 20, color=RED) + 12
    y = paragraphs(doc, left, y, width, [
        "Fractions: <span font_features=\"frac\">1/2</span> cup of flour, "
        "<span font_features=\"frac\">3/4</span> of the pages, <span font_features=\"frac\">7/16</span> inch.",
        "Superior figures: the 3<span font_features=\"sups\">rd</span> edition, "
        "x<span font_features=\"sups\">2</span> + y<span font_features=\"sups\">2</span>, "
        "note<span font_features=\"sups\">12</span>.",
        "Ordinals: 1<span font_features=\"ordn\">o</span>, 2<span font_features=\"ordn\">a</span>, "
        "N<span font_features=\"ordn\">o</span> 42.",
        "Numerators over denominators: <span font_features=\"numr\">355</span>/"
        "<span font_features=\"dnom\">113</span> is close to π.",
        "Ligatures on: office, affluent, flagship, fjord.   Off: <span font_features=\"liga=0\">office, "
        "affluent, flagship</span>.",
    ], "P052", 13, gap=10)
    y += 6
    y += doc.text(left, y, "<b>Greek in Standard Symbols PS</b> (a symbol font: its glyphs stand at Latin codes):", "Nimbus Sans", 12) + 4
    y += doc.text(left, y, "abgde zhqik lmnxo prstu fcyw  ABGD SFYW  \u00e5 \u00f2 \u00a5 \u00a3 \u00b3 \u00b9 \u00b6", "Standard Symbols PS",
                  15, width=width) + 10
    y += doc.text(left, y, "<b>Dingbats in D050000L</b> (also at Latin codes):", "Nimbus Sans", 12) + 4
    y += doc.text(left, y, "3 4 7 8 H ( % ) \u00ac \u00ae \u00d4 \u00dc", "D050000L", 16, width=width) + 12
    paragraphs(doc, left, y, width, [
        "A paragraph in Nimbus Roman at 10 points, set justified as a book sets it, with hyphens and "
        "dashes (a–b, a—b), quotation marks (“double” and ‘single’), accents (café, naïve, Ærø, "
        "Łódź, Škoda) and the currency signs $ € £ ¥.",
    ], "Nimbus Roman", 10, justify=True, spacing=1.5)
    doc.close()


# ---- cjk -----------------------------------------------------------------------------------------

CJK_FONT = "WenQuanYi Micro Hei"
CJK_BODY = [
    "本程序将 PDF 文件批量转换为可以浏览的 HTML 网页。每一页都会生成一张 PNG 图片和一个网页，"
    "网页上的文字与原文件的位置一致，读者可以搜索和复制。",
    "在 2025 年，档案部门共处理了 12,345 份文档，平均每页耗时 0.8 秒。北方办公室在二月份完成了"
    "全部合同扫描件的转换工作，只用了六个星期。",
    "中文排版需要注意标点符号的位置，例如逗号、句号、顿号和引号“这样”。行首不能出现句号，"
    "行尾不能出现左引号。",
]


def cjk(path):
    doc = Document(path, A4, "中文文档转换")
    left, width = 64, 467
    y = 64
    y += doc.text(left, y, "<b>年度报告：文档转换</b>", CJK_FONT, 24, color=NAVY) + 6
    y += doc.text(left, y, "Annual report: document conversion (中英文混排)", "Liberation Sans", 12,
                  color=GREY) + 16
    y = paragraphs(doc, left, y, width, CJK_BODY, CJK_FONT, 12, wrap=Pango.WrapMode.WORD_CHAR, spacing=5,
                   gap=10)
    y += 6
    y += doc.text(left, y, "一、各办公室的工作量", CJK_FONT, 15, color=RED) + 10
    rows = [("办公室", "文档", "页数"), ("北方 Northern", "612", "18,904"), ("东方 Eastern", "348", "7,215"),
            ("西方 Western", "251", "5,020"), ("合计 Total", "1,284", "32,307")]
    for row in rows:
        doc.text(left, y, row[0], CJK_FONT, 12)
        doc.text(left + 180, y, row[1], CJK_FONT, 12, width=80, align=Pango.Alignment.RIGHT)
        doc.text(left + 300, y, row[2], CJK_FONT, 12, width=100, align=Pango.Alignment.RIGHT)
        y += 22

    doc.next_page()
    y = 64
    y += doc.text(left, y, "二、说明与日本語の例", CJK_FONT, 18, color=NAVY) + 12
    y = paragraphs(doc, left, y, width, [
        "日本語のテキストも表示できます。ひらがな、カタカナ、漢字が混ざった文章です。"
        "この文書は PDF から HTML へ変換されます。",
        "中文段落中夹杂 English words、数字 3.14159 和符号 (括号) 《书名号》【方括号】。",
        "繁體中文：轉換後的網頁保留原文件的字型與位置，讀者可以在瀏覽器中閱讀。",
    ], CJK_FONT, 12, wrap=Pango.WrapMode.WORD_CHAR, spacing=5, gap=10)
    y += 4
    y = paragraphs(doc, left, y, width, [
        "A Latin paragraph in Liberation Serif between the Chinese ones, with a few Chinese words "
        "(<span font_family=\"WenQuanYi Micro Hei\">转换、网页</span>) set in the CJK font inside it.",
    ], "Liberation Serif", 12, spacing=3, gap=10)
    doc.text(left, y, "大字标题", CJK_FONT, 40, color=GREEN)
    doc.close()


# ---- arabic --------------------------------------------------------------------------------------

ARABIC_FONT = "DejaVu Sans"
ARABIC_BODY = [
    "تقرير المبيعات السنوي",
    "بلغت المبيعات في عام 2025 ما مجموعه 1250 وحدة، بزيادة قدرها 12% عن العام السابق. "
    "وقد جاءت معظم الزيادة من المكتب الشمالي الذي نقل أرشيفه إلى البرنامج الجديد في شهر فبراير.",
    "يعمل البرنامج على تحويل ملفات PDF إلى صفحات HTML يمكن تصفحها، وتبقى الكلمات في مواضعها "
    "كما هي في الملف الأصلي.",
    "الصفحة ٣ من ٤ — رقم الوثيقة ٢٠٢٥/١٧ والهاتف 0123-456-789.",
]


def arabic(path):
    doc = Document(path, A4, "تقرير")
    left, width = 64, 467
    y = 64
    y += doc.text(left, y, "<b>%s</b>" % ARABIC_BODY[0], ARABIC_FONT, 22, color=NAVY, width=width) + 14
    y = paragraphs(doc, left, y, width, ARABIC_BODY[1:], ARABIC_FONT, 13, spacing=6, gap=12)
    y += 6
    y += doc.text(left, y, "<b>الأرقام حسب المكتب</b>", ARABIC_FONT, 15, color=RED, width=width) + 10
    for name, value in [("المكتب الشمالي", "612"), ("المكتب الشرقي", "348"), ("المكتب الغربي", "251"),
                        ("المجموع", "1284")]:
        doc.text(left + 260, y, name, ARABIC_FONT, 12, width=207, align=Pango.Alignment.RIGHT)
        doc.text(left + 120, y, value, ARABIC_FONT, 12, width=100, align=Pango.Alignment.RIGHT)
        y += 22

    doc.next_page()
    y = 64
    y += doc.text(left, y, "<b>نص مشكول</b>", ARABIC_FONT, 18, color=GREEN, width=width) + 12
    y = paragraphs(doc, left, y, width, [
        "العَرَبِيَّةُ لُغَةٌ جَمِيلَةٌ، يَتَحَدَّثُ بِهَا أَكْثَرُ مِنْ ٤٠٠ مِلْيُونِ إِنْسَانٍ.",
        "كَتَبَ الطَّالِبُ الدَّرْسَ فِي الدَّفْتَرِ.",
    ], ARABIC_FONT, 15, spacing=8, gap=12)
    y += 8
    y += doc.text(left, y, "<b>עברית</b>", ARABIC_FONT, 18, color=NAVY, width=width) + 10
    y = paragraphs(doc, left, y, width, [
        "שלום עולם, זוהי שורה בעברית עם המספר 42.",
        "הממיר שומר על מיקום המילים בדף, גם כאשר הטקסט נכתב מימין לשמאל (RTL) ומשולבים בו מספרים כמו 3.5.",
    ], ARABIC_FONT, 13, spacing=6, gap=12)
    y += 8
    paragraphs(doc, left, y, width, [
        "A left-to-right paragraph with an Arabic phrase (<span>مرحبا بالعالم</span>) and a Hebrew one "
        "(<span>שלום</span>) inside it.",
    ], ARABIC_FONT, 12, spacing=4)
    doc.close()


# ---- type3 ---------------------------------------------------------------------------------------


class PathFont:
    """A cairo user font whose glyphs are the outlines of a TrueType font drawn as paths, which
    cairo's PDF surface writes as a Type 3 font.

    pycairo has no user fonts, so the face is made through libcairo directly and handed to pycairo
    through its C API capsule; the glyph outlines come from fontTools."""

    def __init__(self, font_path):
        from fontTools.pens.basePen import BasePen
        from fontTools.ttLib import TTFont

        self.lib = lib = ctypes.CDLL(ctypes.util.find_library("cairo"))
        font = TTFont(font_path)
        self.cmap = font.getBestCmap()
        self.order = font.getGlyphOrder()
        self.index = {name: i for i, name in enumerate(self.order)}
        glyphs = font.getGlyphSet()
        upm = font["head"].unitsPerEm
        self.advances = {name: font["hmtx"][name][0] / upm for name in self.order}
        d = ctypes.c_double
        for name in ("cairo_move_to", "cairo_line_to"):
            getattr(lib, name).argtypes = [ctypes.c_void_p, d, d]
        lib.cairo_curve_to.argtypes = [ctypes.c_void_p, d, d, d, d, d, d]
        lib.cairo_close_path.argtypes = [ctypes.c_void_p]
        lib.cairo_fill.argtypes = [ctypes.c_void_p]

        class CairoPen(BasePen):
            """Draws outlines on a cairo context in glyph space (y downwards, one em = 1)."""

            def __init__(self, cr):
                super().__init__(glyphs)
                self.cr = cr

            def _moveTo(self, p):
                lib.cairo_move_to(self.cr, p[0] / upm, -p[1] / upm)

            def _lineTo(self, p):
                lib.cairo_line_to(self.cr, p[0] / upm, -p[1] / upm)

            def _curveToOne(self, p1, p2, p3):
                lib.cairo_curve_to(self.cr, p1[0] / upm, -p1[1] / upm, p2[0] / upm, -p2[1] / upm,
                                   p3[0] / upm, -p3[1] / upm)

            def _closePath(self):
                lib.cairo_close_path(self.cr)

        class TextExtents(ctypes.Structure):
            _fields_ = [(n, d) for n in ("x_bearing", "y_bearing", "width", "height", "x_advance", "y_advance")]

        class FontExtents(ctypes.Structure):
            _fields_ = [(n, d) for n in ("ascent", "descent", "height", "max_x_advance", "max_y_advance")]

        status = ctypes.c_int
        init_type = ctypes.CFUNCTYPE(status, ctypes.c_void_p, ctypes.c_void_p, ctypes.POINTER(FontExtents))
        render_type = ctypes.CFUNCTYPE(status, ctypes.c_void_p, ctypes.c_ulong, ctypes.c_void_p,
                                       ctypes.POINTER(TextExtents))
        unicode_type = ctypes.CFUNCTYPE(status, ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong))

        def init(_scaled, _cr, extents):
            hhea = font["hhea"]
            extents.contents.ascent = hhea.ascent / upm
            extents.contents.descent = -hhea.descent / upm
            extents.contents.height = (hhea.ascent - hhea.descent + hhea.lineGap) / upm
            return 0

        def render(_scaled, glyph, cr, extents):
            name = self.order[glyph]
            glyphs[name].draw(CairoPen(cr))
            lib.cairo_fill(cr)
            extents.contents.x_advance = self.advances[name]
            return 0

        def to_glyph(_scaled, unicode, glyph):
            glyph[0] = self.index[self.cmap.get(unicode, ".notdef")]
            return 0

        # The callbacks live as long as this object, which the documents keep until they are finished.
        self.callbacks = (init_type(init), render_type(render), unicode_type(to_glyph))
        lib.cairo_user_font_face_create.restype = ctypes.c_void_p
        face = lib.cairo_user_font_face_create()
        for setter, callback in zip(("init", "render_glyph", "unicode_to_glyph"), self.callbacks):
            function = getattr(lib, "cairo_user_font_face_set_%s_func" % setter)
            function.argtypes = [ctypes.c_void_p, type(callback)]
            function(face, callback)
        self.face = pycairo_font_face(face)


def pycairo_font_face(face):
    """Wraps a cairo_font_face_t* in a pycairo FontFace (which takes over the reference)."""
    get_pointer = ctypes.pythonapi.PyCapsule_GetPointer
    get_pointer.restype = ctypes.c_void_p
    get_pointer.argtypes = [ctypes.py_object, ctypes.c_char_p]
    api = get_pointer(cairo.CAPI, b"cairo.CAPI")
    # Pycairo_CAPI: Context_Type, Context_FromContext, FontFace_Type, ToyFontFace_Type, FontFace_FromFontFace…
    from_font_face = ctypes.cast(api + 4 * ctypes.sizeof(ctypes.c_void_p), ctypes.POINTER(ctypes.c_void_p))[0]
    return ctypes.PYFUNCTYPE(ctypes.py_object, ctypes.c_void_p)(from_font_face)(face)


TYPE3_BODY = [
    "This paragraph is set in a Type 3 font: every glyph is a procedure of path",
    "operators, as programs that draw their own letters write them. The browser",
    "cannot use such a font, so a faithful page keeps these words in the page image",
    "and lays invisible text over them for searching and copying.",
]


def type3(path):
    font = PathFont(DEJAVU_SERIF)
    doc = Document(path, LETTER, "A Type 3 font")
    cr = doc.cr
    left = 72

    def line(x, y, text, size, color=BLACK, face=None):
        cr.save()
        cr.set_font_face(face or font.face)
        cr.set_font_size(size)
        cr.set_source_rgb(*color)
        cr.move_to(x, y)
        cr.show_text(text)
        cr.restore()

    line(left, 90, "Letters drawn as paths", 26, NAVY)
    y = 130
    for text in TYPE3_BODY:
        line(left, y, text, 12)
        y += 17
    y += 12
    doc.text(left, y, "This line is ordinary TrueType text in Liberation Serif, between Type 3 lines.",
             "Liberation Serif", 12, width=468)
    y += 34
    line(left, y, "A red Type 3 line: 1,284 documents; 32,307 pages.", 14, RED)
    y += 28
    line(left, y, "Small Type 3 text at eight points, for the", 8)
    line(left + 200, y, "mixed sizes", 16, GREEN)
    line(left + 300, y, "of one line.", 8)

    doc.next_page()
    line(left, 90, "Second page", 22, NAVY)
    y = 130
    for i in range(12):
        line(left, y, "%2d. A row of a Type 3 table  %8.2f  %6d" % (i + 1, 3.75 * (i + 1) ** 2, 17 * (i + 1)),
             11)
        y += 16
    y += 10
    doc.text(left, y, "<b>Bold TrueType heading after the table</b>", "Liberation Sans", 14)
    doc.close()  # while `font`, whose callbacks draw the glyphs, is still alive


# ---- rotated -------------------------------------------------------------------------------------


def rotated(path):
    folder = tempfile.mkdtemp(prefix="look-rotated-")
    try:
        plain = os.path.join(folder, "plain.pdf")
        doc = Document(plain, LETTER, "Turned pages")
        left, width = 72, 468
        for page, turn in enumerate(("90", "0", "270"), 1):
            if page > 1:
                doc.next_page()
            y = 72
            y += doc.text(left, y, "<b>Page %d: shown turned by %s degrees</b>" % (page, turn), "Liberation Sans",
                          18, color=NAVY) + 12
            y = paragraphs(doc, left, y, width, OFFICE_BODY, "Liberation Serif", 11.5, justify=True, spacing=2)
            doc.rule(left, y, left + width, y, 0.8)
            y += 8
            doc.text(left, y, "The text is upright in the page's own space; the page's /Rotate entry turns "
                     "the whole page when it is shown.", "Liberation Serif", 11.5, width=width, color=GREY)
        # A landscape page as producers write one: a portrait page turned by /Rotate 90 whose content
        # is drawn a quarter turn the other way, so that it reads upright when shown.
        doc.next_page()
        doc.cr.translate(0, LETTER[1])
        doc.cr.rotate(-math.pi / 2)
        left, width = 72, 648
        y = 60
        y += doc.text(left, y, "<b>Page 4: a landscape page, upright when shown</b>", "Liberation Sans", 18,
                      color=NAVY) + 10
        y = paragraphs(doc, left, y, width, OFFICE_BODY[:1], "Liberation Serif", 11.5, justify=True, spacing=2)
        office_table(doc, left, y + 6, width)
        doc.close()
        subprocess.run(["qpdf", "--deterministic-id", plain, "--rotate=+90:1,4", "--rotate=+270:3", path],
                       check=True)
    finally:
        shutil.rmtree(folder, ignore_errors=True)


KINDS = {"office": office, "slides": slides, "cff": cff, "cjk": cjk, "arabic": arabic, "type3": type3,
         "rotated": rotated}


def main():
    if len(sys.argv) < 2 or sys.argv[1].startswith("-"):
        print(__doc__.strip().splitlines()[2].strip(), file=sys.stderr)
        return 2
    folder = sys.argv[1]
    kinds = sys.argv[2:] or list(KINDS)
    unknown = [k for k in kinds if k not in KINDS]
    if unknown:
        print("unknown kind: %s (kinds: %s)" % (", ".join(unknown), ", ".join(KINDS)), file=sys.stderr)
        return 2
    os.makedirs(folder, exist_ok=True)
    for kind in kinds:
        path = os.path.join(folder, kind + ".pdf")
        KINDS[kind](path)
        print(path)
    return 0


if __name__ == "__main__":
    sys.exit(main())
