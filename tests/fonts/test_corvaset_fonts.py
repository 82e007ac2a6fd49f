"""Tests of corvaset-fonts, the program that turns a document's embedded font programs into WOFF fonts.

The real program runs on real font programs: the fonts Debian ships (DejaVu, URW base 35, Liberation)
in the forms PDFs embed them, and small Type 1 programs written here for what those fonts do not
use (accents made with seac, flex). The program to test is named by CORVASET_FONTS.
"""

import base64
import io
import json
import logging
import os
import random
import re
import shutil
import string
import subprocess
import tempfile
import time
import unittest
from concurrent.futures import ThreadPoolExecutor
from functools import lru_cache

from fontTools import subset
from fontTools.cffLib import CharStrings, FDArrayIndex, FDSelect, FontDict
from fontTools.misc import eexec
from fontTools.pens.recordingPen import DecomposingRecordingPen
from fontTools.t1Lib import T1Font
from fontTools.ttLib import TTFont
from fontTools.ttLib.tables._g_l_y_f import GlyphComponent

PROGRAM = os.environ.get("CORVASET_FONTS") or os.path.join(
    os.path.dirname(os.path.abspath(__file__)), "..", "..", "converter", "fonts", "corvaset-fonts")

URW_T1 = "/usr/share/fonts/type1/urw-base35/"
URW_OTF = "/usr/share/fonts/opentype/urw-base35/"
DEJAVU_SANS = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
LIBERATION_SANS = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf"

# ---------------------------------------------------------------------------------------------
# Running the program


class Records:
    """The program's answer: exit status, records in order (name, woff bytes or None, error reason)."""

    def __init__(self, returncode, stdout, stderr, seconds):
        self.returncode = returncode
        self.stdout = stdout
        self.stderr = stderr
        self.seconds = seconds
        self.records = parse_records(stdout) if returncode == 0 else []

    def woff(self, index=0):
        name, woff, reason = self.records[index]
        if woff is None:
            raise AssertionError(f"{name} failed: {reason}")
        return woff

    def font(self, index=0):
        return load_woff(self.woff(index))

    def reason(self, index=0):
        name, woff, reason = self.records[index]
        if woff is not None:
            raise AssertionError(f"{name} was made, an error was expected")
        return reason


def parse_records(stdout):
    """Splits the output into records, failing on anything that is not exactly the record format."""
    records = []
    position = 0
    while position < len(stdout):
        end = stdout.find(b"\n", position)
        if end < 0:
            raise AssertionError(f"an unterminated record line: {stdout[position:position + 80]!r}")
        line = stdout[position:end]
        position = end + 1
        match = re.fullmatch(rb"ok ([\x21-\x7e]+) (0|[1-9][0-9]*)", line)
        if match:
            size = int(match.group(2))
            if position + size > len(stdout):
                raise AssertionError(f"record {line!r} announces more bytes than follow")
            records.append((match.group(1).decode(), stdout[position:position + size], None))
            position += size
            continue
        match = re.fullmatch(rb"error ([\x21-\x7e]+) ([\x20-\x7e]{1,200})", line)
        if not match:
            raise AssertionError(f"not a record line: {line[:300]!r}")
        records.append((match.group(1).decode(), None, match.group(2).decode()))
    return records


def run_program(request, timeout=120):
    raw = request if isinstance(request, bytes) else json.dumps({"fonts": request}).encode()
    started = time.monotonic()
    done = subprocess.run([PROGRAM], input=raw, capture_output=True, timeout=timeout)
    return Records(done.returncode, done.stdout, done.stderr, time.monotonic() - started)


def font_request(name, kind, program, glyphs, **fields):
    request = {"name": name, "kind": kind, "program": base64.b64encode(program).decode("ascii"),
               "glyphs": [list(entry) for entry in glyphs]}
    request.update(fields)
    return request


def load_woff(data):
    assert data[:4] == b"wOFF", data[:4]
    font = TTFont(io.BytesIO(data))
    assert font.flavor == "woff"
    return font


# ---------------------------------------------------------------------------------------------
# Outlines


def outline(font, glyph_name):
    """The glyph's path with its components drawn in, coordinates rounded."""
    pen = DecomposingRecordingPen(font.getGlyphSet())
    font.getGlyphSet()[glyph_name].draw(pen)
    return [(operator, tuple((round(x), round(y)) for x, y in points)) for operator, points in pen.value]


def shifted(commands, dx, dy):
    return [(operator, tuple((x + dx, y + dy) for x, y in points)) for operator, points in commands]


def outlines_differ(actual, expected, tolerance):
    """None when the two paths have the same commands with points at most tolerance apart."""
    if [c[0] for c in actual] != [c[0] for c in expected]:
        return f"commands differ:\n{actual}\n{expected}"
    for (operator, points), (_, wanted) in zip(actual, expected):
        for (x, y), (x2, y2) in zip(points, wanted):
            if abs(x - x2) > tolerance or abs(y - y2) > tolerance:
                return f"{operator} at {(x, y)} instead of {(x2, y2)}"
    return None


def glyph_for(font, character):
    """The output font's glyph for a character."""
    return font.getBestCmap()[ord(character)]


# ---------------------------------------------------------------------------------------------
# Fixtures: font programs as PDFs embed them


@lru_cache(maxsize=None)
def read_bytes(path):
    with open(path, "rb") as file:
        return file.read()


def open_font(path, **options):
    """A font file read with fontTools from its bytes: no file stays open for the garbage collector
    to close (whose warning, raised inside an import, trips up Python 3.11's import locks)."""
    return TTFont(io.BytesIO(read_bytes(path)), **options)


def cmap_entries(path, characters, advance=lambda index: 500 + index, by="name"):
    """[unicode, glyph, advance] for characters of a font, the glyph by name or by id."""
    font = open_font(path, lazy=True)
    cmap = font.getBestCmap()
    order = font.getGlyphOrder()
    ids = {name: gid for gid, name in enumerate(order)}
    return [(ord(c), cmap[ord(c)] if by == "name" else ids[cmap[ord(c)]], advance(i))
            for i, c in enumerate(characters)]


def without_tables(data, tags):
    """A TrueType font with some tables removed, the others copied as they are."""
    font = TTFont(io.BytesIO(data), lazy=True)
    for tag in tags:
        if tag in font:
            del font[tag]
    output = io.BytesIO()
    font.save(output, reorderTables=False)
    return output.getvalue()


@lru_cache(maxsize=None)
def stripped_dejavu():
    """DejaVu Sans as PDFs often embed TrueType: no cmap, name, OS/2, post, hhea, hmtx or layout."""
    return without_tables(read_bytes(DEJAVU_SANS),
                          ["cmap", "name", "OS/2", "post", "hhea", "hmtx", "GSUB", "GPOS", "GDEF", "kern"])


def bare_cff(otf_path):
    """The CFF program of an OpenType font, as a PDF's FontFile3 /Type1C holds it."""
    return open_font(otf_path, lazy=True).getTableData("CFF ")


def cff_with(otf_path, **top_fields):
    """The CFF program of an OpenType font with top dictionary fields changed."""
    font = open_font(otf_path)
    cff = font["CFF "].cff
    for key, value in top_fields.items():
        setattr(cff.topDictIndex[0], key, value)
    output = io.BytesIO()
    cff.compile(output, font)
    return output.getvalue()


@lru_cache(maxsize=None)
def cid_keyed_cff(otf_path, font_dict_matrix=None):
    """The CFF program of an OpenType font made CID-keyed (as a /CIDFontType0C holds it), with one
    font dictionary; glyph ids are the OpenType font's. Returns (program, the font's glyph order)."""
    font = open_font(otf_path)
    cff = font["CFF "].cff
    top = cff.topDictIndex[0]
    order = font.getGlyphOrder()
    old = top.CharStrings
    names = [".notdef"] + [f"cid{gid:05d}" for gid in range(1, len(order))]
    top.ROS = ("Adobe", "Identity", 0)
    top.CIDCount = len(order)
    font_dict = FontDict()
    font_dict.Private = top.Private
    font_dict.FontName = "Test-CID"
    if font_dict_matrix:
        font_dict.FontMatrix = font_dict_matrix
    top.FDArray = FDArrayIndex()
    top.FDArray.append(font_dict)
    top.FDSelect = FDSelect()
    top.FDSelect.format = 3
    top.FDSelect.gidArray = [0] * len(order)
    charstrings = CharStrings(None, names, old.globalSubrs, None, top.FDSelect, top.FDArray)
    for gid, name in enumerate(order):
        charstring = old[name]
        charstring.private = top.Private
        charstrings[names[gid]] = charstring
    top.CharStrings = charstrings
    top.charset = names
    del top.Private
    font.setGlyphOrder(names)
    output = io.BytesIO()
    cff.compile(output, font)
    return output.getvalue(), order


def type1_pdf_form(t1_path):
    """A URW .t1 file (cleartext, binary eexec part, then 512 zeros and cleartomark) as a PDF embeds
    it: the trailer left out."""
    data = read_bytes(t1_path)
    zeros = re.compile(rb"0{64}").search(data, data.index(b"eexec"))
    return data[:zeros.start()]


def pfb_segments(data):
    """The same Type 1 program in PFB segments: ASCII, binary, ASCII trailer, end."""
    eexec_end = data.index(b"eexec") + len(b"eexec") + 1
    zeros = re.compile(rb"0{64}").search(data, eexec_end).start()
    segments = [(1, data[:eexec_end]), (2, data[eexec_end:zeros]), (1, data[zeros:])]
    return b"".join(b"\x80" + bytes([kind]) + len(body).to_bytes(4, "little") + body
                    for kind, body in segments) + b"\x80\x03"


def pfa_form(data):
    """The same Type 1 program with its encrypted part in hex lines (PFA)."""
    eexec_end = data.index(b"eexec") + len(b"eexec") + 1
    zeros = re.compile(rb"0{64}").search(data, eexec_end).start()
    digits = data[eexec_end:zeros].hex().encode()
    lines = b"\n".join(digits[i:i + 64] for i in range(0, len(digits), 64))
    return data[:eexec_end] + lines + b"\n" + data[zeros:]


# A small Type 1 writer, for programs with what the URW fonts lack.

T1_OPERATORS = {"hsbw": b"\x0d", "rmoveto": b"\x15", "rlineto": b"\x05", "rrcurveto": b"\x08",
                "closepath": b"\x09", "endchar": b"\x0e", "callsubr": b"\x0a", "return": b"\x0b",
                "hmoveto": b"\x16", "callothersubr": b"\x0c\x10", "pop": b"\x0c\x11",
                "setcurrentpoint": b"\x0c\x21", "seac": b"\x0c\x06", "div": b"\x0c\x0c"}


def t1_charstring(*program):
    code = bytearray()
    for token in program:
        if isinstance(token, str):
            code += T1_OPERATORS[token]
        elif -107 <= token <= 107:
            code.append(token + 139)
        elif 108 <= token <= 1131:
            code += bytes([(token - 108) // 256 + 247, (token - 108) % 256])
        elif -1131 <= token <= -108:
            code += bytes([(-token - 108) // 256 + 251, (-token - 108) % 256])
        else:
            code += b"\xff" + token.to_bytes(4, "big", signed=True)
    return bytes(code)


# The standard subroutines of flex and hint replacement.
STANDARD_SUBRS = [t1_charstring(3, 0, "callothersubr", "pop", "pop", "setcurrentpoint", "return"),
                  t1_charstring(0, 1, "callothersubr", "return"),
                  t1_charstring(0, 2, "callothersubr", "return"),
                  t1_charstring("return")]


def type1_parts(charstrings, subrs=STANDARD_SUBRS, font_matrix="0.001 0 0 0.001 0 0", cleartext_extra=b""):
    """A Type 1 program's cleartext part and its private part before eexec encryption, from plain
    charstrings (name -> bytes)."""
    def encrypted_charstring(code):
        return eexec.encrypt(b"\x00\x00\x00\x00" + code, 4330)[0]

    cleartext = (b"%!PS-AdobeFont-1.0: LumarchTest 001.000\n11 dict begin\n/FontName /LumarchTest def\n"
                 b"/FontType 1 def\n/PaintType 0 def\n/FontMatrix [" + font_matrix.encode() +
                 b"] readonly def\n/FontBBox {-100 -300 1100 1000} readonly def\n" + cleartext_extra +
                 b"/Encoding StandardEncoding def\ncurrentdict end\ncurrentfile eexec\n")
    private = bytearray(b"dup /Private 8 dict dup begin\n/RD {string currentfile exch readstring pop} "
                        b"executeonly def\n/ND {noaccess def} executeonly def\n/NP {noaccess put} "
                        b"executeonly def\n/lenIV 4 def\n/password 5839 def\n/MinFeature {16 16} def\n")
    private += b"/Subrs %d array\n" % len(subrs)
    for index, code in enumerate(subrs):
        encrypted = encrypted_charstring(code)
        private += b"dup %d %d RD " % (index, len(encrypted)) + encrypted + b" NP\n"
    private += b"ND\n2 index /CharStrings %d dict dup begin\n" % len(charstrings)
    for name, code in charstrings.items():
        encrypted = encrypted_charstring(code)
        private += b"/%s %d RD " % (name.encode(), len(encrypted)) + encrypted + b" ND\n"
    private += (b"end\nend\nreadonly put\nnoaccess put\ndup /FontName get exch definefont pop\n"
                b"mark currentfile closefile\n")
    return cleartext, bytes(private)


def type1_assemble(cleartext, private):
    """The program as PDFs embed it: cleartext, binary eexec part, no trailer."""
    return cleartext + eexec.encrypt(b"\x00\x00\x00\x00" + private, 55665)[0]


def type1_program(*args, **kwargs):
    return type1_assemble(*type1_parts(*args, **kwargs))


@lru_cache(maxsize=None)
def urw_charstrings(t1_path):
    """Plain charstrings of a URW Type 1 font, read with fontTools."""
    font = T1Font(t1_path)
    font.parse()
    return {name: charstring.bytecode for name, charstring in font["CharStrings"].items()}


# The flex glyph: a square whose top is one flex (two curves) between (100, 600) and (500, 600).
FLEX_REFERENCE = (200, 30)  # relative to the current point (100, 600)
FLEX_DELTAS = [(-50, 10), (40, 0), (60, -40), (50, -40), (40, 0), (60, 40)]


def flex_glyph():
    program = [0, 600, "hsbw", 100, 0, "rmoveto", 0, 600, "rlineto", 1, "callsubr",
               FLEX_REFERENCE[0], FLEX_REFERENCE[1], "rmoveto", 2, "callsubr"]
    for dx, dy in FLEX_DELTAS:
        program += [dx, dy, "rmoveto", 2, "callsubr"]
    program += [50, 500, 600, 0, "callsubr", 0, -600, "rlineto", "closepath", "endchar"]
    return t1_charstring(*program)


def flex_expected():
    """The flex glyph's outline, worked out here: two curves from the reference point's deltas."""
    x, y = FLEX_REFERENCE[0] + 100, FLEX_REFERENCE[1] + 600
    points = []
    for dx, dy in FLEX_DELTAS:
        x, y = x + dx, y + dy
        points.append((x, y))
    return [("moveTo", ((100, 0),)), ("lineTo", ((100, 600),)),
            ("curveTo", tuple(points[0:3])), ("curveTo", tuple(points[3:6])),
            ("lineTo", ((500, 0),)), ("closePath", ())]


def small_type1_glyphs():
    """NimbusRoman's .notdef, A, acute and period, an Aacute made with seac (A with the acute moved by
    (adx - asb + the glyph's side bearing, ady)) and a flex glyph."""
    urw = urw_charstrings(URW_T1 + "NimbusRoman-Regular.t1")
    seac = t1_charstring(15, 722, "hsbw", 30, 180, 205, 65, 194, "seac")
    return {".notdef": urw[".notdef"], "A": urw["A"], "acute": urw["acute"], "period": urw["period"],
            "Aacute": seac, "flex": flex_glyph()}


def small_type1(font_matrix="0.001 0 0 0.001 0 0"):
    return type1_program(small_type1_glyphs(), font_matrix=font_matrix)


# The subsetter that cuts fixtures down says which tables it drops.
logging.getLogger("fontTools.subset").setLevel(logging.ERROR)


@lru_cache(maxsize=None)
def small_truetype():
    """DejaVu Sans cut down to a few glyphs (composites kept), hinting and all."""
    font = open_font(DEJAVU_SANS)
    options = subset.Options()
    options.hinting = True
    options.notdef_outline = True
    subsetter = subset.Subsetter(options)
    subsetter.populate(text="ABCabcÁÉéüﬁ.,")
    subsetter.subset(font)
    output = io.BytesIO()
    font.save(output)
    return output.getvalue()


@lru_cache(maxsize=None)
def small_opentype():
    font = open_font(URW_OTF + "NimbusSans-Regular.otf")
    subsetter = subset.Subsetter(subset.Options())
    subsetter.populate(text="ABCabcÁÉéüﬁ.,")
    subsetter.subset(font)
    output = io.BytesIO()
    font.save(output)
    return output.getvalue()


# Mutated programs: every kind, small programs so that many fit in a request.


def mutants(data, count, rng):
    """count copies of data each changed once: bytes flipped, cut short, bytes put in, or a 16-bit
    value near the start (a count, offset or length of a header or table directory) gone wrong."""
    for _ in range(count):
        mutant = bytearray(data)
        action = rng.randrange(4)
        if action == 0:
            for _ in range(rng.randint(1, 8)):
                mutant[rng.randrange(len(mutant))] = rng.randrange(256)
        elif action == 1:
            del mutant[rng.randrange(len(mutant)):]
        elif action == 2:
            position = rng.randrange(len(mutant))
            mutant[position:position] = bytes(rng.randrange(256) for _ in range(rng.randint(1, 16)))
        else:
            position = rng.randrange(min(len(mutant), 512))
            value = rng.choice([b"\xff\xff", b"\x00\x00", b"\x7f\xff", b"\x80\x00"])
            mutant[position:position + 2] = value
        yield bytes(mutant)


def mutated_requests(count, seed):
    """[(kind, requests)]: one request of count mutants per kind, the same for the same seed."""
    rng = random.Random(seed)
    otf = URW_OTF + "NimbusSans-Regular.otf"
    small_otf = small_opentype()
    small_ttf = small_truetype()
    ttf_font = TTFont(io.BytesIO(small_ttf))
    ttf_order = ttf_font.getGlyphOrder()
    ttf_ids = [(ord(c), ttf_order.index(ttf_font.getBestCmap()[ord(c)]), 600) for c in "ABÁé"]
    names = [(ord(c), n, 600) for c, n in zip("ABCÁ", ("A", "B", "C", "Aacute"))]
    cid_program, order = cid_keyed_cff(otf)
    type1_glyphs = [(65, "A", 600), (0xC1, "Aacute", 700), (70, "flex", 500)]
    cleartext, private = type1_parts(small_type1_glyphs())
    bases = {
        "type1": (small_type1(), type1_glyphs),
        # Mutated before encryption: the PostScript and the charstrings themselves go wrong.
        "type1 plain": ((cleartext, private), type1_glyphs),
        "truetype": (small_ttf, ttf_ids),
        "cff": (TTFont(io.BytesIO(small_otf), lazy=True).getTableData("CFF "), names),
        "opentype": (small_otf, names),
        "cid": (cid_program, [(ord(c), order.index(name), 600)
                              for c, name in zip("ABÁ", ("A", "B", "Aacute"))]),
    }
    prepared = []
    for kind, (program, glyphs) in bases.items():
        if kind == "type1 plain":
            programs = [type1_assemble(program[0], mutant) for mutant in mutants(program[1], count, rng)]
        else:
            programs = list(mutants(program, count, rng))
        request_kind = {"cid": "cff", "type1 plain": "type1"}.get(kind, kind)
        prepared.append((kind, [font_request(f"m{i}.woff", request_kind, mutant, glyphs)
                                for i, mutant in enumerate(programs)]))
    return prepared


def run_side_by_side(prepared):
    """[(kind, requests, Records)], two requests at a time."""
    def run_kind(kind_and_requests):
        kind, requests = kind_and_requests
        return kind, requests, run_program(requests, timeout=300)

    with ThreadPoolExecutor(max_workers=2) as pool:
        return list(pool.map(run_kind, prepared))


# ---------------------------------------------------------------------------------------------
# The tests


class RecordFormatTest(unittest.TestCase):
    """The answer on standard output, whatever the fonts."""

    def test_every_kind_answers_with_one_record_each_in_request_order(self):
        otf = URW_OTF + "NimbusSans-Regular.otf"
        names = cmap_entries(otf, "AB")
        requests = [
            font_request("f1.woff", "type1", type1_pdf_form(URW_T1 + "NimbusSans-Regular.t1"), names),
            font_request("f2.woff", "truetype", read_bytes(DEJAVU_SANS),
                         cmap_entries(DEJAVU_SANS, "AB", by="id")),
            font_request("broken.woff", "cff", b"\x01\x00\x04\x02garbage", names),
            font_request("f3.woff", "cff", bare_cff(otf), names),
            font_request("f4.woff", "opentype", read_bytes(otf), names),
            font_request("f5.woff", "cff", cid_keyed_cff(otf)[0], cmap_entries(otf, "AB", by="id")),
        ]
        result = run_program(requests)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual([name for name, _, _ in result.records],
                         ["f1.woff", "f2.woff", "broken.woff", "f3.woff", "f4.woff", "f5.woff"])
        for index, (name, woff, _) in enumerate(result.records):
            if name != "broken.woff":
                self.assertEqual(result.font(index).getBestCmap().keys(), {ord("A"), ord("B")}, name)
        self.assertTrue(result.reason(2))
        self.assertEqual(result.stderr, b"")

    def test_no_fonts_no_records(self):
        result = run_program([])
        self.assertEqual((result.returncode, result.stdout), (0, b""))

    def test_a_request_not_of_the_expected_shape_is_refused_with_status_2(self):
        font = font_request("f.woff", "cff", b"x", [(65, 1, 500)])
        cases = {
            "not JSON": b"{\"fonts\": [",
            "not UTF-8": b"{\"fonts\": [\"\xff\"]}",
            "no fonts list": b"{\"fonts\": {}}",
            "a font not an object": json.dumps({"fonts": [1]}).encode(),
            "a name with a space": json.dumps({"fonts": [dict(font, name="a b.woff")]}).encode(),
            "an empty name": json.dumps({"fonts": [dict(font, name="")]}).encode(),
            "no program": json.dumps({"fonts": [{k: v for k, v in font.items() if k != "program"}]}).encode(),
            "a glyph entry of two": json.dumps({"fonts": [dict(font, glyphs=[[65, 1]])]}).encode(),
            "a unicode as text": json.dumps({"fonts": [dict(font, glyphs=[["A", 1, 500]])]}).encode(),
            "a boolean glyph": json.dumps({"fonts": [dict(font, glyphs=[[65, True, 500]])]}).encode(),
            "NaN, which JSON lacks": b'{"fonts": [{"name": "f", "kind": "cff", "program": "", '
                                    b'"glyphs": [[65, 1, NaN]]}]}',
            "deep nesting": b"[" * 100000 + b"]" * 100000,
        }
        for case, raw in cases.items():
            with self.subTest(case):
                result = run_program(raw)
                self.assertEqual(result.returncode, 2)
                self.assertEqual(result.stdout, b"")
                self.assertTrue(result.stderr.startswith(b"corvaset-fonts: "), result.stderr)

    def test_a_failing_font_gives_an_error_record_and_the_next_font_is_still_made(self):
        otf = URW_OTF + "NimbusSans-Regular.otf"
        good = font_request("good.woff", "cff", bare_cff(otf), cmap_entries(otf, "A"))
        t1 = type1_pdf_form(URW_T1 + "NimbusSans-Regular.t1")
        cases = {
            "garbage truetype": font_request("bad.woff", "truetype", b"\x00\x01\x00\x00" * 50,
                                             [(65, 1, 500)]),
            "truncated truetype": font_request("bad.woff", "truetype", read_bytes(DEJAVU_SANS)[:5000],
                                               [(65, 36, 500)]),
            "truncated cff": font_request("bad.woff", "cff", bare_cff(otf)[:300], [(65, "A", 500)]),
            "truncated type1": font_request("bad.woff", "type1", t1[:len(t1) // 2], [(65, "A", 500)]),
            "type1 without eexec": font_request("bad.woff", "type1", b"%!PS-AdobeFont-1.0\n/FontType 1 def\n",
                                                [(65, "A", 500)]),
            "not base64": dict(good, name="bad.woff", program="***"),
            "empty program": dict(good, name="bad.woff", program=""),
            "unknown kind": dict(good, name="bad.woff", kind="type3"),
            "a web font": font_request("bad.woff", "opentype", b"wOFF" + bytes(100), [(65, 1, 500)]),
        }
        for case, bad in cases.items():
            with self.subTest(case):
                result = run_program([bad, good])
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(len(result.records), 2)
                self.assertEqual(result.records[0][0], "bad.woff")
                reason = result.reason(0)
                self.assertLessEqual(len(reason), 200)
                self.assertEqual(result.font(1).getBestCmap(), {65: "g1"})


class OutputFontTest(unittest.TestCase):
    """What every font made holds besides its outlines: names, metrics, tables."""

    @classmethod
    def setUpClass(cls):
        otf = URW_OTF + "NimbusSans-Regular.otf"
        cls.results = run_program([
            font_request("f12.woff", "cff", bare_cff(otf), cmap_entries(otf, "AB"),
                         family="ABCDEF+Nimbus\u00e9\n", ascent=0.75, descent=-0.25),
            font_request("tt.woff", "truetype", stripped_dejavu(), cmap_entries(DEJAVU_SANS, "AB", by="id"),
                         ascent=0.9, descent=-0.3),
            font_request("odd_name!.woff", "cff", bare_cff(otf), cmap_entries(otf, "A")),
            font_request("nometrics", "cff", bare_cff(otf), cmap_entries(otf, "Ag")),
            font_request("positive-descent.woff", "cff", bare_cff(otf), cmap_entries(otf, "A"),
                         ascent=0.8, descent=0.2),
            font_request("beyond-floats", "cff", bare_cff(otf), cmap_entries(otf, "Ag"),
                         ascent=10 ** 400, descent=-10 ** 400),
        ])
        assert cls.results.returncode == 0, cls.results.stderr

    def test_names_say_lumarch_and_the_output_name(self):
        cases = [(0, "lumarch f12", "lumarch-f12"), (1, "lumarch tt", "lumarch-tt"),
                 (3, "lumarch nometrics", "lumarch-nometrics")]
        for index, family, ps_name in cases:
            with self.subTest(family):
                name = self.results.font(index)["name"]
                self.assertEqual(name.getDebugName(1), family)
                self.assertEqual(name.getDebugName(2), "Regular")
                self.assertEqual(name.getDebugName(6), ps_name)
        # Characters a PostScript name may not hold are replaced, and the name made unique.
        ps_name = self.results.font(2)["name"].getDebugName(6)
        self.assertRegex(ps_name, r"^lumarch-odd-name--[0-9a-f]{8}$")
        self.assertEqual(self.results.font(2)["CFF "].cff.fontNames, [ps_name])
        # The PDF's font name is kept, in printable ASCII, as the description.
        self.assertEqual(self.results.font(0)["name"].getDebugName(10), "ABCDEF+Nimbus??")

    def test_vertical_metrics_are_the_pdfs_ascent_and_descent_everywhere(self):
        cases = [(0, 1000, 750, -250), (1, 2048, round(0.9 * 2048), round(-0.3 * 2048)),
                 (4, 1000, 800, -200)]
        for index, units, ascender, descender in cases:
            with self.subTest(index=index):
                font = self.results.font(index)
                self.assertEqual(font["head"].unitsPerEm, units)
                os2, hhea = font["OS/2"], font["hhea"]
                self.assertEqual((hhea.ascent, hhea.descent, hhea.lineGap), (ascender, descender, 0))
                self.assertEqual((os2.sTypoAscender, os2.sTypoDescender, os2.sTypoLineGap),
                                 (ascender, descender, 0))
                self.assertEqual((os2.usWinAscent, os2.usWinDescent), (ascender, -descender))
                self.assertTrue(os2.fsSelection & 0x80, "USE_TYPO_METRICS")
                self.assertGreaterEqual(os2.version, 4)

    def test_without_ascent_and_descent_the_glyphs_bounds_are_used(self):
        font = self.results.font(3)
        charstrings = font["CFF "].cff.topDictIndex[0].CharStrings
        top = max(charstrings[name].calcBounds(None)[3] for name in ("g1", "g2"))
        bottom = min(charstrings[name].calcBounds(None)[1] for name in ("g1", "g2"))
        self.assertEqual((font["hhea"].ascent, font["hhea"].descent), (round(top), round(bottom)))
        self.assertLess(font["hhea"].descent, 0)  # the g
        # So are they when the PDF's are numbers beyond a float's range.
        beyond = self.results.font(5)["hhea"]
        self.assertEqual((beyond.ascent, beyond.descent), (font["hhea"].ascent, font["hhea"].descent))

    def test_tables_hold_no_glyph_names_no_layout_and_no_hinting(self):
        for index in range(len(self.results.records)):
            with self.subTest(index=index):
                font = self.results.font(index)
                self.assertEqual(font["post"].formatType, 3.0)
                for tag in ("GSUB", "GPOS", "GDEF", "kern", "fpgm", "prep", "cvt ", "hdmx", "VORG", "gasp"):
                    self.assertNotIn(tag, font)
                self.assertEqual(font.getGlyphOrder()[0], ".notdef")
                self.assertEqual(font["maxp"].numGlyphs, len(font.getGlyphOrder()))
                if "glyf" in font:
                    for name in font.getGlyphOrder():
                        glyph = font["glyf"][name]
                        self.assertFalse(glyph.isComposite())
                        self.assertEqual(len(getattr(glyph, "program", b"").getBytecode()
                                             if hasattr(glyph, "program") else b""), 0)
                else:
                    private = font["CFF "].cff.topDictIndex[0].Private
                    self.assertFalse(hasattr(private, "Subrs"))
                    for name in font.getGlyphOrder():
                        charstring = font["CFF "].cff.topDictIndex[0].CharStrings[name]
                        charstring.decompile()
                        operators = set(token for token in charstring.program if isinstance(token, str))
                        self.assertFalse({"hstem", "vstem", "hintmask", "callsubr", "callgsubr"} & operators)

    def test_the_same_request_gives_the_same_bytes(self):
        otf = URW_OTF + "NimbusSans-Regular.otf"
        request = [font_request("f12.woff", "cff", bare_cff(otf), cmap_entries(otf, "AB"),
                                family="ABCDEF+Nimbus\u00e9\n", ascent=0.75, descent=-0.25)]
        self.assertEqual(run_program(request).woff(), self.results.woff(0))


class GlyphSelectionTest(unittest.TestCase):
    """Which characters and glyphs the output holds, and their advances."""

    OTF = URW_OTF + "NimbusSans-Regular.otf"

    def make(self, glyphs, kind="cff", program=None):
        result = run_program([font_request("f.woff", kind, program or bare_cff(self.OTF), glyphs)])
        self.assertEqual(result.returncode, 0, result.stderr)
        return result

    def test_invalid_and_repeated_characters_are_dropped_the_first_kept(self):
        font = self.make([(65, "A", 600), (0, "B", 600), (0xD800, "B", 600), (0xDFFF, "B", 600),
                          (0x110000, "B", 600), (-5, "B", 600), (65, "B", 700), (0x1F600, "C", 650),
                          (0xFFFF, "D", 610)]).font()
        self.assertEqual(font.getBestCmap().keys(), {65, 0x1F600, 0xFFFF})
        self.assertEqual([font["hmtx"][font.getBestCmap()[u]][0] for u in (65, 0x1F600, 0xFFFF)],
                         [600, 650, 610])
        self.assertEqual(len(font.getGlyphOrder()), 4)
        self.assertEqual(outline(font, glyph_for(font, "A")), outline(open_font(self.OTF), "A"))
        # Characters above the Basic Multilingual Plane need a format 12 subtable.
        self.assertIn(12, [table.format for table in font["cmap"].tables])

    def test_glyphs_missing_from_the_program_are_dropped(self):
        font = self.make([(65, "A", 600), (66, "nosuchglyph", 600), (67, 99999, 600), (68, -1, 600),
                          (69, "E", 600)]).font()
        self.assertEqual(font.getBestCmap(), {65: "g1", 69: "g2"})
        self.assertEqual(font.getGlyphOrder(), [".notdef", "g1", "g2"])

    def test_a_font_with_no_glyph_left_fails(self):
        for glyphs in ([(66, "nosuchglyph", 600)], [(0, "A", 600)], []):
            with self.subTest(glyphs=glyphs):
                self.assertIn("none of the requested glyphs", self.make(glyphs).reason())

    def test_advances_are_the_pdfs_widths_in_font_units(self):
        # DejaVu has 2048 units per em; the widths round to the nearest unit.
        entries = [(ord(c), gid, width) for (_, gid, _), c, width in
                   zip(cmap_entries(DEJAVU_SANS, "ABC", by="id"), "ABC", (0.3, 612.3, 1000))]
        font = self.make(entries, kind="truetype", program=read_bytes(DEJAVU_SANS)).font()
        self.assertEqual([font["hmtx"][glyph_for(font, c)][0] for c in "ABC"],
                         [round(0.3 * 2.048), round(612.3 * 2.048), 2048])
        # Widths out of range, even beyond a float's, are clamped rather than failing the font.
        for widths in ((-40, 1e9), (1e9, 1e9), (-1e300, 1e300), (-10 ** 400, 10 ** 400)):
            with self.subTest(widths=widths):
                font = self.make([(65, "A", widths[0]), (66, "B", widths[1])]).font()
                self.assertEqual([font["hmtx"][glyph_for(font, c)][0] for c in "AB"],
                                 [0 if width < 0 else 32767 for width in widths])

    def test_one_glyph_with_two_widths_becomes_two_glyphs_one_width_stays_one(self):
        a = cmap_entries(DEJAVU_SANS, "A", by="id")[0][1]
        cases = {"cff": ("A", None), "truetype": (a, read_bytes(DEJAVU_SANS))}
        for kind, (glyph, program) in cases.items():
            with self.subTest(kind):
                font = self.make([(65, glyph, 600), (0x391, glyph, 700), (0x410, glyph, 600)],
                                 kind=kind, program=program).font()
                cmap = font.getBestCmap()
                self.assertEqual(cmap[65], cmap[0x410])
                self.assertNotEqual(cmap[65], cmap[0x391])
                self.assertEqual(len(font.getGlyphOrder()), 3)
                units = font["head"].unitsPerEm / 1000
                self.assertEqual((font["hmtx"][cmap[65]][0], font["hmtx"][cmap[0x391]][0]),
                                 (round(600 * units), round(700 * units)))
                self.assertEqual(outline(font, cmap[65]), outline(font, cmap[0x391]))

    def test_limits_refuse_a_program_too_large_and_too_many_glyph_entries(self):
        too_large = run_program([font_request("big.woff", "cff", bytes(32 * 1024 * 1024 + 1), [(65, 1, 500)]),
                                 font_request("small.woff", "cff", bare_cff(self.OTF), [(65, "A", 500)])])
        self.assertIn("larger than 32 MiB", too_large.reason(0))
        too_large.font(1)
        # Every character from U+0001 on, surrogates left out: more than format 4 of the cmap holds.
        characters = [c for c in range(1, 0x20000) if not 0xD800 <= c <= 0xDFFF][:65537]
        entries = [(c, "A", 500) for c in characters]
        self.assertIn("more than 65536 glyph entries", self.make(entries).reason())
        self.assertEqual(len(self.make(entries[:65536]).font().getBestCmap()), 65536)


class LigatureTest(unittest.TestCase):
    """Glyphs that stand for several characters become ligatures of the characters' glyphs, and a
    glyph given as null is an empty one: the space a run of words is spaced with."""

    def ligature_font(self, kind, program, entries):
        result = run_program([font_request("f.woff", kind, program, entries)])
        self.assertEqual(result.returncode, 0, result.stderr)
        return result.font()

    def ligatures_of(self, font):
        """{tuple of the characters: the glyph} of the font's liga feature."""
        cmap = {glyph: unicode for unicode, glyph in font.getBestCmap().items()}
        gsub = font["GSUB"].table
        self.assertEqual([record.FeatureTag for record in gsub.FeatureList.FeatureRecord], ["liga"])
        found = {}
        for lookup in gsub.LookupList.Lookup:
            for subtable in lookup.SubTable:
                for first, ligatures in subtable.ligatures.items():
                    for ligature in ligatures:
                        found[tuple(cmap[g] for g in [first] + ligature.Component)] = ligature.LigGlyph
        return found

    def test_ligatures_join_their_characters_glyphs_longest_first(self):
        otf = URW_OTF + "NimbusRoman-Regular.otf"
        for kind, program in (("cff", bare_cff(otf)), ("opentype", read_bytes(otf))):
            with self.subTest(kind):
                font = self.ligature_font(kind, program, [
                    (102, "f", 333), (105, "i", 278), ([102, 105], "fi", 556), ([102, 102, 105], "ffi", 833),
                    ([102, 102], "ff", 611), ([102, 105], "fl", 556), (32, None, 0)])
                found = self.ligatures_of(font)
                self.assertEqual(set(found), {(102, 105), (102, 102, 105), (102, 102)})
                self.assertEqual(outline(font, found[(102, 105)]), outline(open_font(otf), "fi"))
                self.assertEqual(font["hmtx"][found[(102, 102, 105)]][0], 833)
                # The first "fi" counts; the space is an empty glyph without advance.
                space = font.getBestCmap()[32]
                self.assertEqual((font["hmtx"][space][0], outline(font, space)), (0, []))
                # ffi is tried before ff, so that "ffi" becomes one glyph.
                for lookup in font["GSUB"].table.LookupList.Lookup:
                    for subtable in lookup.SubTable:
                        components = [len(l.Component) for l in subtable.ligatures.get(font.getBestCmap()[102], [])]
                        self.assertEqual(components, sorted(components, reverse=True))

    def test_a_ligatures_character_without_a_glyph_of_its_own_gets_an_empty_one(self):
        font = self.ligature_font("truetype", read_bytes(DEJAVU_SANS),
                                  [(65, cmap_entries(DEJAVU_SANS, "A", by="id")[0][1], 600),
                                   ([0x66, 0x6C], cmap_entries(DEJAVU_SANS, "B", by="id")[0][1], 700)])
        cmap = font.getBestCmap()
        self.assertEqual(set(cmap), {65, 0x66, 0x6C})
        for character in (0x66, 0x6C):
            self.assertEqual(font["hmtx"][cmap[character]][0], 0)
            self.assertEqual(font["glyf"][cmap[character]].numberOfContours, 0)
        self.assertEqual(set(self.ligatures_of(font)), {(0x66, 0x6C)})

    def test_only_ligatures_or_empty_glyphs_make_no_font_and_bad_sequences_are_refused(self):
        otf = URW_OTF + "NimbusRoman-Regular.otf"
        self.assertIn("none of the requested glyphs",
                      run_program([font_request("f.woff", "cff", bare_cff(otf), [(32, None, 0)])]).reason())
        for entry in ([[102], "f", 500], [[102] * 9, "f", 500], [[102, "i"], "fi", 500], [65, False, 500]):
            with self.subTest(entry=entry):
                result = run_program([font_request("f.woff", "cff", bare_cff(otf), [entry])])
                self.assertEqual((result.returncode, result.stdout), (2, b""))


class TrueTypeTest(unittest.TestCase):
    TEXT = "AÁBfiﬁgé "

    @classmethod
    def setUpClass(cls):
        cls.source = open_font(DEJAVU_SANS)
        entries = cmap_entries(DEJAVU_SANS, cls.TEXT, by="id")
        cls.result = run_program([font_request("f.woff", "truetype", read_bytes(DEJAVU_SANS), entries),
                                  font_request("f.woff", "truetype", stripped_dejavu(), entries)])
        assert cls.result.returncode == 0, cls.result.stderr

    def test_outlines_are_the_programs_with_composites_flattened(self):
        font = self.result.font(0)
        self.assertIn("glyf", font)
        self.assertTrue(self.source["glyf"][self.source.getBestCmap()[ord("Á")]].isComposite())
        for character in self.TEXT:
            with self.subTest(character):
                self.assertEqual(outline(font, glyph_for(font, character)),
                                 outline(self.source, self.source.getBestCmap()[ord(character)]))
        self.assertEqual(len(font.getGlyphOrder()), len(set(self.TEXT)) + 1)
        self.assertEqual(outline(font, ".notdef"), outline(self.source, ".notdef"))

    def test_a_program_without_its_tables_gives_the_same_font(self):
        self.assertEqual(self.result.woff(1), self.result.woff(0))

    def test_a_broken_glyph_is_dropped_the_others_kept(self):
        # A composite that includes itself: the glyph cannot be drawn.
        font = TTFont(io.BytesIO(small_truetype()), recalcBBoxes=False)
        glyf = font["glyf"]
        aacute = font.getBestCmap()[ord("Á")]
        glyf[aacute].components[0].glyphName = aacute
        output = io.BytesIO()
        font.save(output)
        order = font.getGlyphOrder()
        entries = [(ord(c), order.index(font.getBestCmap()[ord(c)]), 600) for c in "AÁB"]
        made = run_program([font_request("f.woff", "truetype", output.getvalue(), entries)]).font()
        self.assertEqual(sorted(made.getBestCmap()), [ord("A"), ord("B")])


class CffTest(unittest.TestCase):
    OTF = URW_OTF + "NimbusSans-Regular.otf"
    TEXT = "AÁBfiﬁgé "

    def test_a_bare_cff_gives_the_same_outlines_by_name_and_by_id(self):
        source = open_font(self.OTF)
        by_name = cmap_entries(self.OTF, self.TEXT)
        by_id = cmap_entries(self.OTF, self.TEXT, by="id")
        result = run_program([font_request("f.woff", "cff", bare_cff(self.OTF), by_name),
                              font_request("f.woff", "cff", bare_cff(self.OTF), by_id)])
        font = result.font(0)
        self.assertIn("CFF ", font)
        self.assertNotIn("glyf", font)
        self.assertEqual(font["head"].unitsPerEm, 1000)
        for character in self.TEXT:
            with self.subTest(character):
                self.assertEqual(outline(font, glyph_for(font, character)),
                                 outline(source, source.getBestCmap()[ord(character)]))
        self.assertEqual(result.woff(1), result.woff(0))

    def test_a_cid_keyed_cff_by_glyph_id(self):
        source = open_font(self.OTF)
        program, order = cid_keyed_cff(self.OTF)
        entries = cmap_entries(self.OTF, self.TEXT, by="id")
        font = run_program([font_request("cid.woff", "cff", program, entries)]).font()
        for character in self.TEXT:
            with self.subTest(character):
                self.assertEqual(outline(font, glyph_for(font, character)),
                                 outline(source, source.getBestCmap()[ord(character)]))

    def test_strings_may_hold_any_byte(self):
        program = cff_with(self.OTF, Notice="Copyright \xa9 2026 \u00e9t\u00e9")
        run_program([font_request("n.woff", "cff", program, [(65, "A", 500)])]).font()

    def test_units_per_em_follow_the_font_matrix(self):
        scaled = cff_with(self.OTF, FontMatrix=[1 / 2048, 0, 0, 1 / 2048, 0, 0])
        cid, _ = cid_keyed_cff(self.OTF, font_dict_matrix=(0.0005, 0, 0, 0.0005, 0, 0))
        result = run_program([font_request("a.woff", "cff", scaled, [(65, "A", 500)]),
                              font_request("b.woff", "cff", cid, [(65, 34, 500)])])
        self.assertEqual(result.font(0)["head"].unitsPerEm, 2048)
        self.assertEqual(result.font(0)["hmtx"]["g1"][0], 1024)
        self.assertEqual(result.font(1)["head"].unitsPerEm, 2000)

    def test_a_font_matrix_that_is_not_a_uniform_scale_is_refused(self):
        cases = {"skewed": [0.001, 0, 0.0002, 0.001, 0, 0], "not square": [0.001, 0, 0, 0.002, 0, 0],
                 "mirrored": [-0.001, 0, 0, -0.001, 0, 0], "too small a scale": [1e-6, 0, 0, 1e-6, 0, 0],
                 "too large a scale": [0.1, 0, 0, 0.1, 0, 0], "moved": [0.001, 0, 0, 0.001, 0.5, 0]}
        result = run_program([font_request(f"{i}.woff", "cff", cff_with(self.OTF, FontMatrix=matrix),
                                           [(65, "A", 500)])
                              for i, matrix in enumerate(cases.values())])
        self.assertEqual(result.returncode, 0, result.stderr)
        for index, case in enumerate(cases):
            with self.subTest(case):
                self.assertIn("font matrix", result.reason(index))


class Type1Test(unittest.TestCase):
    T1 = URW_T1 + "NimbusRoman-Regular.t1"
    OTF = URW_OTF + "NimbusRoman-Regular.otf"
    TEXT = string.ascii_letters + string.digits + " ÁÉéüçñØßﬁﬂ€‰"

    @classmethod
    def setUpClass(cls):
        cls.reference = open_font(cls.OTF)
        entries = cmap_entries(cls.OTF, cls.TEXT)
        data = read_bytes(cls.T1)
        cls.forms = {"pdf": type1_pdf_form(cls.T1), "with trailer": data, "pfb": pfb_segments(data),
                     "pfa": pfa_form(data)}
        # One output name for all: the same font, byte for byte.
        cls.result = run_program([font_request("t1.woff", "type1", program, entries)
                                  for form, program in cls.forms.items()])
        assert cls.result.returncode == 0, cls.result.stderr

    def test_outlines_match_the_same_fonts_opentype_version(self):
        font = self.result.font(0)
        self.assertIn("CFF ", font)
        self.assertEqual(font["head"].unitsPerEm, 1000)
        for character in self.TEXT:
            with self.subTest(character):
                expected = outline(self.reference, self.reference.getBestCmap()[ord(character)])
                problem = outlines_differ(outline(font, glyph_for(font, character)), expected, 1)
                self.assertIsNone(problem)

    def test_every_form_of_the_program_gives_the_same_font(self):
        for index, form in enumerate(self.forms):
            with self.subTest(form):
                self.assertEqual(self.result.woff(index), self.result.woff(0))

    def test_seac_accents_and_flex(self):
        glyphs = [(0xC1, "Aacute", 722), (ord("F"), "flex", 600), (ord("A"), "A", 722)]
        font = run_program([font_request("s.woff", "type1", small_type1(), glyphs)]).font()
        reference = self.reference
        # seac 30 180 205 65 194 with the glyph's side bearing 15: the acute moves by 15 - 30 + 180.
        expected = outline(reference, "A") + shifted(outline(reference, "acute"), 165, 205)
        self.assertIsNone(outlines_differ(outline(font, glyph_for(font, "Á")), expected, 1))
        self.assertEqual(outline(font, glyph_for(font, "F")), flex_expected())

    def test_strings_may_hold_any_byte(self):
        notice = (b"/FontInfo 2 dict dup begin /Notice (Copyright \xa9 2026 \xe9t\xe9) readonly def end "
                  b"readonly def\n")
        program = type1_program(small_type1_glyphs(), cleartext_extra=notice)
        font = run_program([font_request("n.woff", "type1", program, [(65, "A", 722)])]).font()
        self.assertEqual(outline(font, "g1"), outline(self.reference, "A"))

    def test_font_matrix(self):
        result = run_program([
            font_request("a.woff", "type1", small_type1("0.0005 0 0 0.0005 0 0"), [(65, "A", 500)]),
            font_request("b.woff", "type1", small_type1("0.001 0.0003 0 0.001 0 0"), [(65, "A", 500)])])
        self.assertEqual(result.font(0)["head"].unitsPerEm, 2000)
        self.assertEqual(result.font(0)["hmtx"]["g1"][0], 1000)
        self.assertIn("not a uniform scale", result.reason(1))


class OpenTypeTest(unittest.TestCase):
    def test_a_program_the_pdf_calls_by_another_kind_is_read_for_what_it_is(self):
        otf = URW_OTF + "NimbusSans-Regular.otf"
        expected = run_program([font_request("f.woff", "cff", bare_cff(otf), [(65, "A", 500)])]).woff()
        cases = [("cff", read_bytes(otf)), ("truetype", read_bytes(otf)), ("opentype", bare_cff(otf))]
        for kind, program in cases:
            with self.subTest(kind):
                result = run_program([font_request("f.woff", kind, program, [(65, "A", 500)])])
                self.assertEqual(result.woff(), expected)

    def test_an_opentype_font_keeps_its_flavour_and_units(self):
        cases = [(URW_OTF + "NimbusSans-Regular.otf", "CFF ", 1000), (LIBERATION_SANS, "glyf", 2048)]
        for path, table, units in cases:
            with self.subTest(path):
                source = open_font(path)
                request = font_request("o.woff", "opentype", read_bytes(path), cmap_entries(path, "AÁfi"))
                font = run_program([request]).font()
                self.assertIn(table, font)
                self.assertEqual(font["head"].unitsPerEm, units)
                for character in "AÁfi":
                    self.assertEqual(outline(font, glyph_for(font, character)),
                                     outline(source, source.getBestCmap()[ord(character)]))


def chromium():
    return shutil.which("chromium") or shutil.which("chromium-browser")


BROWSER_PAGE = """<!DOCTYPE html>
<html><head><meta charset="utf-8"><style>%(faces)s</style></head>
<body><pre id="result">pending</pre><script>
(async () => {
  const fonts = %(fonts)s;
  await Promise.allSettled(fonts.map(f => document.fonts.load('100px "' + f.family + '"', f.text)));
  const lines = [];
  document.fonts.forEach(face => lines.push(face.family.replace(/"/g, "") + " " + face.status));
  const canvas = document.createElement("canvas");
  canvas.width = 400; canvas.height = 200;
  const context = canvas.getContext("2d");
  for (const f of fonts) {
    context.clearRect(0, 0, 400, 200);
    context.font = '100px "' + f.family + '"';
    context.fillText(f.text, 10, 150);
    const pixels = context.getImageData(0, 0, 400, 200).data;
    let ink = 0;
    for (let i = 3; i < pixels.length; i += 4) if (pixels[i] > 128) ink++;
    lines.push(f.family + " width " + context.measureText(f.text).width.toFixed(2) + " ink " + ink);
  }
  document.getElementById("result").textContent = lines.join("\\n");
})();
</script></body></html>
"""


class BrowserTest(unittest.TestCase):
    """Chromium takes the fonts (its sanitizer accepts them) and draws their glyphs with the PDF's
    advances."""

    def setUp(self):
        self.browser = chromium()
        if not self.browser:
            if os.environ.get("CI"):
                self.fail("chromium is missing")
            self.skipTest("chromium is not installed")

    def load_in_chromium(self, woffs, text):
        """Chromium's lines for the fonts (name -> WOFF bytes): "<family> <status>" for every font,
        then "<family> width <px> ink <pixels>" for text drawn at 100 px in each."""
        with tempfile.TemporaryDirectory() as folder:
            faces = []
            fonts = []
            for name, woff in woffs.items():
                with open(os.path.join(folder, name), "wb") as file:
                    file.write(woff)
                family = name[:-5]
                faces.append(f'@font-face {{ font-family: "{family}"; src: url("{name}") format("woff"); }}')
                fonts.append({"family": family, "text": text})
            page = os.path.join(folder, "fonts.html")
            with open(page, "w") as file:
                file.write(BROWSER_PAGE % {"faces": "\n".join(faces), "fonts": json.dumps(fonts)})
            done = subprocess.run(
                [self.browser, "--headless=new", "--disable-gpu", "--no-sandbox", "--no-first-run",
                 "--disable-extensions", "--disable-background-networking", "--disable-component-update",
                 f"--user-data-dir={os.path.join(folder, 'profile')}", "--virtual-time-budget=10000",
                 "--dump-dom", "file://" + page],
                capture_output=True, timeout=120)
        match = re.search(rb'<pre id="result">(.*?)</pre>', done.stdout, re.S)
        self.assertIsNotNone(match, done.stdout[-2000:] + done.stderr[-2000:])
        lines = match.group(1).decode().splitlines()
        status = dict(line.split(" ", 1) for line in lines if " width " not in line)
        self.assertEqual(status, {name[:-5]: "loaded" for name in woffs})
        return [line for line in lines if " width " in line]

    def test_chromium_loads_and_draws_every_kind(self):
        otf = URW_OTF + "NimbusSans-Regular.otf"

        def text_entries(path, by="name"):
            return cmap_entries(path, "Hxg", advance=lambda i: (610, 473, 555)[i], by=by)

        requests = [
            font_request("type1.woff", "type1", type1_pdf_form(URW_T1 + "NimbusSans-Regular.t1"),
                         text_entries(otf)),
            font_request("seac.woff", "type1", small_type1(),
                         [(ord("H"), "Aacute", 610), (ord("x"), "flex", 473), (ord("g"), "period", 555)]),
            font_request("truetype.woff", "truetype", stripped_dejavu(), text_entries(DEJAVU_SANS, by="id")),
            font_request("cff.woff", "cff", bare_cff(otf), text_entries(otf)),
            font_request("cid.woff", "cff", cid_keyed_cff(otf)[0], text_entries(otf, by="id")),
            font_request("opentype.woff", "opentype", read_bytes(otf), text_entries(otf)),
            font_request("glyf.woff", "opentype", read_bytes(LIBERATION_SANS), text_entries(LIBERATION_SANS)),
        ]
        result = run_program(requests)
        woffs = {name: result.woff(index) for index, (name, _, _) in enumerate(result.records)}
        for line in self.load_in_chromium(woffs, "Hxg"):
            family, _, width, _, ink = line.split(" ")
            with self.subTest(family):
                # 100 px: the three advances in px, and the glyphs draw ink.
                self.assertAlmostEqual(float(width), (610 + 473 + 555) / 10, delta=0.5)
                self.assertGreater(int(ink), 500)

    def test_chromium_takes_every_font_made_from_a_mutated_program(self):
        woffs = {}
        for kind, _, result in run_side_by_side(mutated_requests(60, seed=1218)):
            for name, woff, _ in result.records:
                if woff is not None:
                    woffs[f"{kind.replace(' ', '-')}-{name}"] = woff
        self.assertGreater(len(woffs), 100)
        self.load_in_chromium(woffs, "A")


class HostileInputTest(unittest.TestCase):
    """Mutated and crafted programs: the program always answers, one well-formed record per font,
    within a bound, and every font it makes is a font."""

    def assert_answers_quickly(self, request, seconds=20):
        result = run_program(request)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertLess(result.seconds, seconds)
        return result

    def test_postscript_that_loops_or_allocates_without_end_is_stopped(self):
        cases = {"an endless for": b"1 0 0 {} for\n", "a for over a billion": b"0 1 1000000000 {pop} for\n",
                 "a huge array": b"/x 100000000 array def\n", "a huge string": b"/x 100000000 string def\n",
                 "a procedure calling itself": b"/x {x} def x\n"}
        result = self.assert_answers_quickly([
            font_request(f"{i}.woff", "type1", type1_program(small_type1_glyphs(), cleartext_extra=extra),
                         [(65, "A", 600)])
            for i, extra in enumerate(cases.values())])
        for index, case in enumerate(cases):
            with self.subTest(case):
                self.assertTrue(result.reason(index))

    def test_charstrings_that_call_without_end_drop_their_glyph(self):
        # Subroutine 4 calls 5 twice, 5 calls 6 twice, ... 24 levels, not deep but 2^24 calls.
        fan_out = [t1_charstring(index + 1, "callsubr", index + 1, "callsubr", "return")
                   for index in range(4, 28)]
        # Subroutine 29 calls itself.
        subrs = STANDARD_SUBRS + fan_out + [t1_charstring("return"), t1_charstring(29, "callsubr", "return")]
        glyphs = dict(small_type1_glyphs())
        glyphs["fanout"] = t1_charstring(0, 500, "hsbw", 4, "callsubr", "endchar")
        glyphs["selfcall"] = t1_charstring(0, 500, "hsbw", 29, "callsubr", "endchar")
        # An accent made of itself: A's seac names A (65).
        glyphs["A"] = t1_charstring(0, 500, "hsbw", 0, 0, 0, 65, 65, "seac")
        program = type1_program(glyphs, subrs=subrs)
        entries = [(ord(c), name, 500) for c, name in zip("FSAp", ("fanout", "selfcall", "A", "period"))]
        font = self.assert_answers_quickly([font_request("b.woff", "type1", program, entries)]).font()
        self.assertEqual(list(font.getBestCmap()), [ord("p")])

    def test_truetype_components_that_nest_without_end_drop_their_glyph(self):
        font = TTFont(io.BytesIO(small_truetype()), recalcBBoxes=False)
        glyf = font["glyf"]
        order = font.getGlyphOrder()
        chain = [name for name in order[1:] if not glyf[name].isComposite()][:8]
        # Each glyph of the chain is made of four of the next: 4^7 parts.
        for name, part in zip(chain, chain[1:]):
            glyph = glyf[name]
            glyph.numberOfContours = -1
            glyph.components = []
            for _ in range(4):
                component = GlyphComponent()
                component.glyphName, component.x, component.y, component.flags = part, 0, 0, 0x0001 | 0x0002
                glyph.components.append(component)
            for attribute in ("coordinates", "endPtsOfContours", "flags", "program"):
                if hasattr(glyph, attribute):
                    delattr(glyph, attribute)
        output = io.BytesIO()
        font.save(output)
        keep = next(name for name in order[1:] if name not in chain and not glyf[name].isComposite())
        entries = [(65, order.index(chain[0]), 500), (66, order.index(keep), 500)]
        result = self.assert_answers_quickly([font_request("c.woff", "truetype", output.getvalue(), entries)])
        self.assertEqual(list(result.font().getBestCmap()), [66])

    def test_mutated_programs_never_break_the_answer(self):
        for kind, requests, result in run_side_by_side(mutated_requests(300, seed=20261218)):
            with self.subTest(kind):
                self.assertEqual(result.returncode, 0, result.stderr[-2000:])
                self.assertEqual([name for name, _, _ in result.records], [r["name"] for r in requests])
                made = 0
                for name, woff, reason in result.records:
                    if woff is not None:
                        made += 1
                        font = load_woff(woff)
                        for tag in font.keys():
                            font[tag]  # every table decompiles
                        self.assertEqual(font.getGlyphOrder()[0], ".notdef")
                # Some mutants survive as fonts, and a font takes well under a second on average.
                self.assertGreater(made, 0)
                self.assertLess(result.seconds, 0.5 * len(requests) + 5, kind)


if __name__ == "__main__":
    unittest.main()
