#include "TextLayout.h"

#include "PdfDocumentImpl.h"
#include "PdfFonts.h"
#include "WebFonts.h"

#include <poppler/GfxFont.h>
#include <poppler/GfxState.h>
#include <poppler/TextOutputDev.h>
#include <poppler/UTF.h>
#include <poppler/goo/GooString.h>
#include <poppler/goo/gmem.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

// ---- reading order of right-to-left text

enum class Bidi { Left, Right, Number, Mark, Neutral };

constexpr std::uint32_t kRightToLeftEmbedding = 0x202B;
constexpr std::uint32_t kPopDirectionalFormatting = 0x202C;

// A coarse bidirectional class: enough to tell right-to-left letters, left-to-right letters, digits,
// combining marks of the right-to-left scripts and everything else apart.
Bidi bidiClass(std::uint32_t u) {
    if ((u >= '0' && u <= '9') || (u >= 0x0660 && u <= 0x0669) || (u >= 0x06F0 && u <= 0x06F9))
        return Bidi::Number;
    if ((u >= 0x0591 && u <= 0x05BD) || u == 0x05BF || u == 0x05C1 || u == 0x05C2 || u == 0x05C4 ||
        u == 0x05C5 || u == 0x05C7 || (u >= 0x0610 && u <= 0x061A) || (u >= 0x064B && u <= 0x065F) ||
        u == 0x0670 || (u >= 0x06D6 && u <= 0x06DC) || (u >= 0x06DF && u <= 0x06E4) || u == 0x06E7 ||
        u == 0x06E8 || (u >= 0x06EA && u <= 0x06ED) || (u >= 0x08D3 && u <= 0x08FF))
        return Bidi::Mark;
    if ((u >= 0x0590 && u <= 0x08FF) || (u >= 0xFB1D && u <= 0xFDFF) || (u >= 0xFE70 && u <= 0xFEFC) ||
        (u >= 0x10800 && u <= 0x10FFF) || (u >= 0x1E800 && u <= 0x1EFFF))
        return Bidi::Right;
    const bool latinLetter = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || u == 0xAA || u == 0xB5 ||
                             u == 0xBA || (u >= 0xC0 && u <= 0x24F && u != 0xD7 && u != 0xF7);
    const bool otherLetter = u >= 0x250 && !(u >= 0x2000 && u <= 0x2BFF) && !(u >= 0x3000 && u <= 0x303F) &&
                             !(u >= 0xFE00 && u <= 0xFE6F) && !(u >= 0xFF00 && u <= 0xFF20);
    return latinLetter || otherLetter ? Bidi::Left : Bidi::Neutral;
}

bool hasRightToLeft(const std::vector<std::uint32_t>& chars) {
    return std::any_of(chars.begin(), chars.end(),
                       [](std::uint32_t u) { return bidiClass(u) == Bidi::Right; });
}

constexpr int kInvisibleRenderMode = 3;

// What the glyphs of one word share in the page HTML: a run has one font, size, colour and vertical
// alignment, and the invisible flag belongs to the word.
struct GlyphStyle {
    const GfxFont* font = nullptr;
    Ref fontId = Ref::INVALID();
    double size = 0;
    GfxRGB colour = {0, 0, 0};
    bool invisible = false;
    int rotation = 0;  // as the engine gives it to a word: 0 to 3, quarter turns clockwise
    double across = 0; // the baseline's device coordinate across the writing direction
};

// A glyph more than this many points off the previous glyph's baseline starts a new word; the
// engine starts one at the same distance, and a raised mark sits well beyond it.
constexpr double kBaselineStep = 0.5;

GlyphStyle glyphStyle(GfxState* state, double x, double y) {
    GlyphStyle style;
    const std::shared_ptr<GfxFont>& font = state->getFont();
    style.font = font.get();
    if (font) style.fontId = *font->getID();
    style.size = state->getTransformedFontSize();
    // The engine colours a word in stroke mode with the stroke colour, otherwise with the fill colour.
    if ((state->getRender() & 3) == 1)
        state->getStrokeRGB(&style.colour);
    else
        state->getFillRGB(&style.colour);
    style.invisible = state->getRender() == kInvisibleRenderMode;

    double m11 = 0, m12 = 0, m21 = 0, m22 = 0;
    state->getFontTransMat(&m11, &m12, &m21, &m22);
    if (std::fabs(m11 * m22) > std::fabs(m12 * m21))
        style.rotation = m11 > 0 || m22 < 0 ? 0 : 2;
    else
        style.rotation = m21 > 0 ? 1 : 3;
    double deviceX = 0, deviceY = 0;
    state->transform(x, y, &deviceX, &deviceY);
    // Vertical writing runs down a column: its glyphs share the column's axis instead.
    const bool vertical = font && font->getWMode() == 1;
    style.across = ((style.rotation % 2 == 0) != vertical) ? deviceY : deviceX;
    return style;
}

bool sameWordStyle(const GlyphStyle& a, const GlyphStyle& b) {
    const bool sameFont = a.font == b.font || (a.fontId != Ref::INVALID() && a.fontId == b.fontId);
    return sameFont && a.size == b.size && a.colour.r == b.colour.r && a.colour.g == b.colour.g &&
           a.colour.b == b.colour.b && a.invisible == b.invisible && a.rotation == b.rotation &&
           std::fabs(a.across - b.across) <= kBaselineStep;
}

// ---- accents the engine puts on their letter

// The spacing accents that the engine, finding one over a letter or digit, turns into the matching
// combining mark (U+0300 to U+030C, U+0327) after that letter, in the same word: grave, dieresis,
// macron, acute, cedilla, circumflex, caron, breve, dot, ring, tilde and double acute.
constexpr Unicode kCombiningAccents[] = {0x0060, 0x00A8, 0x00AF, 0x00B4, 0x00B8, 0x02C6,
                                         0x02C7, 0x02D8, 0x02D9, 0x02DA, 0x02DC, 0x02DD};

bool isCombiningAccent(Unicode u) {
    return std::find(std::begin(kCombiningAccents), std::end(kCombiningAccents), u) !=
           std::end(kCombiningAccents);
}

// Letters and digits that the engine takes for the base of an accent: Latin, Greek and Cyrillic
// letters, digits, the mathematical letters and digits, and letters of the right-to-left scripts.
// The engine's own class is wider; where it takes a character that this one does not, the accent
// stays a word of its own, as it was before the combining was kept.
bool isAccentBase(Unicode u) {
    if ((u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z')) return true;
    if (u >= 0xC0 && u <= 0x24F) return u != 0xD7 && u != 0xF7;
    if (u >= 0x386 && u <= 0x3FF) return u != 0x387 && u != 0x3F6;
    if (u >= 0x400 && u <= 0x52F) return !(u >= 0x482 && u <= 0x489);
    if (u >= 0x1E00 && u <= 0x1EFF) return true;
    if (u >= 0x1D400 && u <= 0x1D7FF) return true;
    return bidiClass(u) == Bidi::Right;
}

// ---- glyphs of TeX's math fonts
//
// TeX's math extension and symbol fonts name glyphs that the engine's table of glyph names does not
// know ("summationdisplay", "parenleftBig", "mapsto", ...). For those the engine takes the character
// code for the character, an ASCII letter, digit or control: the display sum comes out as "X", the
// product as "Y"; the pieces of tall delimiters it knows come out as characters of a private area. The
// characters the names stand for, the names of the sized variants without their size ("big", "Bigg", "text",
// "display", ...) and of the pieces of tall delimiters without "tp", "bt", "mid" or "ex".
struct TexGlyph {
    const char* name;
    Unicode character;
};

constexpr TexGlyph kTexGlyphs[] = {
    {"parenleft", 0x0028},
    {"parenright", 0x0029},
    {"bracketleft", 0x005B},
    {"bracketright", 0x005D},
    {"braceleft", 0x007B},
    {"braceright", 0x007D},
    {"angbracketleft", 0x27E8},
    {"angbracketright", 0x27E9},
    {"floorleft", 0x230A},
    {"floorright", 0x230B},
    {"ceilingleft", 0x2308},
    {"ceilingright", 0x2309},
    {"slash", 0x002F},
    {"backslash", 0x005C},
    {"radical", 0x221A},
    {"summation", 0x2211},
    {"product", 0x220F},
    {"coproduct", 0x2210},
    {"integral", 0x222B},
    {"contintegral", 0x222E},
    {"union", 0x22C3},
    {"intersection", 0x22C2},
    {"unionmulti", 0x2A04},
    {"unionsq", 0x2A06},
    {"logicaland", 0x22C0},
    {"logicalor", 0x22C1},
    {"circledot", 0x2A00},
    {"circleplus", 0x2A01},
    {"circlemultiply", 0x2A02},
    {"hat", 0x02C6},
    {"tilde", 0x02DC},
    {"vextendsingle", 0x2223},
    {"vextenddouble", 0x2225},
    {"arrowup", 0x2191},
    {"arrowdown", 0x2193},
    {"arrowdblup", 0x21D1},
    {"arrowdbldown", 0x21D3},
    {"arrowvert", 0x23D0},
    {"arrowdblvert", 0x2016},
    {"brace", 0x23AA},
    {"mapsto", 0x21A6},
    {"prime", 0x2032},
    {"latticetop", 0x22A4},
    {"turnstileleft", 0x22A2},
    {"turnstileright", 0x22A3},
    {"lessmuch", 0x226A},
    {"greatermuch", 0x226B},
    {"precedes", 0x227A},
    {"follows", 0x227B},
    {"precedesequal", 0x2AAF},
    {"followsequal", 0x2AB0},
    {"similarequal", 0x2243},
    {"equivasymptotic", 0x224D},
    {"owner", 0x220B},
    {"arrownortheast", 0x2197},
    {"arrowsoutheast", 0x2198},
    {"arrownorthwest", 0x2196},
    {"arrowsouthwest", 0x2199},
    {"minusplus", 0x2213},
    {"circleminus", 0x2296},
    {"circledivide", 0x2298},
    {"circlecopyrt", 0x25EF},
    {"diamondmath", 0x22C4},
    {"asteriskmath", 0x2217},
    {"intersectionsq", 0x2293},
    {"wreathproduct", 0x2240},
    {"nabla", 0x2207},
    {"bardbl", 0x2016},
    {"negationslash", 0x0338},
    {"bracehtipdownleft", 0x23DE},
    {"bracehtipdownright", 0x23DE},
    {"bracehtipupleft", 0x23DF},
    {"bracehtipupright", 0x23DF},
};

// The size and piece endings that TeX's sized glyphs add to a name, longest first where one ends
// another.
constexpr const char* kTexSizeEndings[] = {"display", "vertex", "widest", "wider", "wide", "text", "Bigg",
                                           "bigg",    "Big",    "big",    "tp",    "bt",   "mid",  "ex"};

const TexGlyph* findTexGlyph(std::string_view name) {
    for (const TexGlyph& glyph : kTexGlyphs)
        if (name == glyph.name) return &glyph;
    return nullptr;
}

// The character a glyph of TeX's math fonts stands for, by its name in the font's encoding, when the
// engine could only give its code; 0 when the name says nothing more than the engine did.
Unicode texGlyphCharacter(GfxState* state, CharCode code, const Unicode* u, int uLen) {
    // The engine's table gives the pieces of tall delimiters private-use characters of Adobe's.
    const bool privatePiece = u != nullptr && uLen == 1 && u[0] >= 0xF8E5 && u[0] <= 0xF8FF;
    if (u == nullptr || uLen != 1 || (u[0] >= 0x80 && !privatePiece) || code > 255) return 0;
    const std::shared_ptr<GfxFont>& font = state->getFont();
    if (!font || font->isCIDFont()) return 0;
    char** names = static_cast<Gfx8BitFont*>(font.get())->getEncoding();
    if (names == nullptr || names[code] == nullptr) return 0;
    const std::string_view name = names[code];
    const TexGlyph* glyph = findTexGlyph(name);
    for (const char* ending : kTexSizeEndings) {
        if (glyph != nullptr) break;
        if (name.size() > std::strlen(ending) && name.ends_with(ending))
            glyph = findTexGlyph(name.substr(0, name.size() - std::strlen(ending)));
    }
    return glyph != nullptr ? glyph->character : 0;
}

// The characters the engine takes for white space: they end its word.
bool isEngineSpace(Unicode u) {
    constexpr Unicode kSpaces[] = {0x0009, 0x000A, 0x000B, 0x000C, 0x000D, 0x0020, 0x0085, 0x00A0,
                                   0x2000, 0x2001, 0x2002, 0x2003, 0x2004, 0x2005, 0x2006, 0x2007,
                                   0x2008, 0x2009, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};
    return std::find(std::begin(kSpaces), std::end(kSpaces), u) != std::end(kSpaces);
}

// What the engine multiplies the transformed font size by for the glyphs of `font`: 1, and for a
// Type 3 font its guess at the font's units (from the width of its "m", of another letter or of any
// glyph, and its font matrix).
double engineSizeFactor(const GfxFont* font) {
    double factor = 1;
    if (font == nullptr || font->getType() != fontType3) return factor;
    const auto& type3 = static_cast<const Gfx8BitFont&>(*font);
    int mCode = -1, letterCode = -1, anyCode = -1;
    for (int code = 0; code < 256; ++code) {
        const char* name = type3.getCharName(code);
        const bool oneChar = name != nullptr && name[0] != '\0' && name[1] == '\0';
        if (oneChar && name[0] == 'm') mCode = code;
        if (letterCode < 0 && oneChar &&
            ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z')))
            letterCode = code;
        if (anyCode < 0 && name != nullptr && type3.getWidth(static_cast<unsigned char>(code)) > 0)
            anyCode = code;
    }
    auto width = [&type3](int code) {
        return code < 0 ? 0.0 : type3.getWidth(static_cast<unsigned char>(code));
    };
    if (width(mCode) > 0)
        factor *= width(mCode) / 0.6;
    else if (width(letterCode) > 0)
        factor *= width(letterCode) / 0.5;
    else if (width(anyCode) > 0)
        factor *= width(anyCode) / 0.5;
    const double* matrix = font->getFontMatrix();
    if (matrix[0] != 0) factor *= std::fabs(matrix[3] / matrix[0]);
    return factor;
}

// The rotation the engine gives a word that starts with a glyph in this state: quarter turns of the
// glyph's transformation (including a Type 3 font's matrix), one more for vertical writing.
int engineRotation(GfxState* state) {
    double m[4] = {0, 0, 0, 0};
    state->getFontTransMat(&m[0], &m[1], &m[2], &m[3]);
    const std::shared_ptr<GfxFont>& font = state->getFont();
    if (font && font->getType() == fontType3) {
        const double* f = font->getFontMatrix();
        const double t[4] = {f[0] * m[0] + f[1] * m[2], f[0] * m[1] + f[1] * m[3], f[2] * m[0] + f[3] * m[2],
                             f[2] * m[1] + f[3] * m[3]};
        std::copy(std::begin(t), std::end(t), std::begin(m));
    }
    int rotation = 0;
    if (std::fabs(m[0] * m[3]) > std::fabs(m[1] * m[2]))
        rotation = m[0] > 0 || m[3] < 0 ? 0 : 2;
    else
        rotation = m[2] > 0 ? 1 : 3;
    if (font && font->getWMode() == 1) rotation = (rotation + 1) & 3;
    return rotation;
}

// One glyph as the engine's text page receives it: where it starts and how far it advances in device
// space, less character and word spacing, and whether the page keeps it at all.
struct EngineGlyph {
    bool kept = false;  // inside the page and under the limit of tiny glyphs: the engine looks at it
    bool space = false; // a single white space character: it ends the engine's word
    int length = 0;     // Unicode values
    Unicode first = 0, last = 0;
    double x = 0, y = 0, dx = 0, dy = 0;
    double size = 0;   // the engine's font size
    double height = 0; // the font's ascent less its descent, times the size
    int rotation = 0;  // of a word that starts with it
    bool vertical = false;
};

// Compares a glyph the way the engine does when it decides whether an accent and a letter side by
// side are one letter with its mark: the two overlap along the writing direction (their middles less
// than 0.3 times the letter's advance apart) and stand on nearly the same baseline (less than 0.4
// times the height of the letter's word apart). The word ending in the letter or accent is given by
// its last glyph; its baseline and height are taken as that glyph's own, which the engine's word has
// too, as its glyphs share font, size and baseline.
class AccentMatcher {
  public:
    void startPage() {
        tail_ = Tail();
        tinyGlyphs_ = 0;
        sizedFont_.reset();
    }

    // The glyph as the engine receives it (counting tiny glyphs as the engine does).
    EngineGlyph measure(GfxState* state, double x, double y, double dx, double dy, CharCode code,
                        const Unicode* u, int uLen) {
        EngineGlyph glyph;
        double spacing = state->getCharSpace();
        if (code == 0x20) spacing += state->getWordSpace();
        double sx = 0, sy = 0;
        state->textTransformDelta(spacing * state->getHorizScaling(), 0, &sx, &sy);
        state->transformDelta(dx - sx, dy - sy, &glyph.dx, &glyph.dy);
        state->transform(x, y, &glyph.x, &glyph.y);
        const bool onPage =
            !(glyph.x + glyph.dx < 0 || glyph.x > state->getPageWidth() || glyph.y + glyph.dy < 0 ||
              glyph.y > state->getPageHeight() || std::isnan(glyph.x) || std::isnan(glyph.y) ||
              std::isnan(glyph.dx) || std::isnan(glyph.dy));
        glyph.kept =
            onPage && !(std::fabs(glyph.dx) < 3 && std::fabs(glyph.dy) < 3 && ++tinyGlyphs_ > kTinyGlyphs);
        glyph.length = u != nullptr ? std::max(uLen, 0) : 0;
        if (glyph.length > 0) {
            glyph.first = u[0];
            glyph.last = u[glyph.length - 1];
        }
        glyph.space = glyph.length == 1 && isEngineSpace(glyph.first);
        const std::shared_ptr<GfxFont>& font = state->getFont();
        if (font != sizedFont_) {
            sizedFont_ = font;
            sizeFactor_ = engineSizeFactor(font.get());
        }
        glyph.size = state->getTransformedFontSize() * sizeFactor_;
        glyph.height = font ? (font->getAscent() - font->getDescent()) * glyph.size : 1.3 * glyph.size;
        glyph.rotation = engineRotation(state);
        glyph.vertical = font && font->getWMode() == 1;
        return glyph;
    }

    // Whether the engine puts the glyph on the glyph before it as an accent.
    bool combines(const EngineGlyph& glyph) const {
        if (!tail_.open || !glyph.kept || glyph.length != 1 || glyph.vertical || tail_.vertical) return false;
        const bool along = tail_.rotation % 2 == 0;
        const double middle = along ? glyph.x + glyph.dx / 2 : glyph.y + glyph.dy / 2;
        const double base = along ? glyph.y : glyph.x;
        const double tailMiddle = (tail_.start + tail_.end) / 2;
        if (isCombiningAccent(glyph.first) && isAccentBase(tail_.last))
            return std::fabs(middle - tailMiddle) < std::fabs(tail_.end - tail_.start) * kMiddleShare &&
                   std::fabs(base - tail_.base) < tail_.height * kBaselineShare;
        if (isCombiningAccent(tail_.last) && isAccentBase(glyph.first))
            return std::fabs(middle - tailMiddle) < std::fabs((along ? glyph.dx : glyph.dy) * kMiddleShare) &&
                   std::fabs(base - tail_.base) < glyph.height * kBaselineShare;
        return false;
    }

    // Follows the engine's word past the glyph: `combined` when it went onto the glyph before it.
    void follow(const EngineGlyph& glyph, bool combined) {
        if (!glyph.kept || (glyph.length == 1 && glyph.first == 0)) return; // the word stays as it was
        if (glyph.space || glyph.length == 0 || combined) {
            // A word ending in a combining mark takes no further accent either.
            tail_.open = false;
            return;
        }
        double x = glyph.x, y = glyph.y, dx = glyph.dx, dy = glyph.dy;
        const int rotation = glyph.rotation;
        if ((rotation == 0 && dx < 0) || (rotation == 1 && dy < 0) || (rotation == 2 && dx > 0) ||
            (rotation == 3 && dy > 0)) {
            // The engine turns a glyph drawn against the writing direction round.
            x += dx;
            y += dy;
            dx = -dx;
            dy = -dy;
        }
        const bool along = rotation % 2 == 0;
        const double position = along ? x : y, advance = along ? dx : dy;
        tail_.open = true;
        tail_.last = glyph.last;
        tail_.rotation = rotation;
        tail_.vertical = glyph.vertical;
        tail_.start = position + advance * (glyph.length - 1) / glyph.length;
        tail_.end = position + advance;
        tail_.base = along ? y : x;
        tail_.height = glyph.height != 0 ? glyph.height : 1;
    }

    // Spans of replacement text reach the engine's words whole: nothing before them takes an accent.
    void close() { tail_.open = false; }

  private:
    static constexpr int kTinyGlyphs = 50000;
    static constexpr double kMiddleShare = 0.3;
    static constexpr double kBaselineShare = 0.4;

    // The last glyph of the engine's current word.
    struct Tail {
        bool open = false;
        Unicode last = 0;
        int rotation = 0;
        bool vertical = false;
        double start = 0, end = 0; // its last character's edges along the writing direction
        double base = 0;           // its baseline's coordinate across the writing direction
        double height = 0;
    };
    Tail tail_;
    int tinyGlyphs_ = 0;
    std::shared_ptr<GfxFont> sizedFont_; // the font of the last glyph measured, and its size factor
    double sizeFactor_ = 1;
};

// Whether an accent in style `b` may go on a letter in style `a`: font, size and baseline may differ,
// colour, invisibility and rotation not.
bool sameAccentStyle(const GlyphStyle& a, const GlyphStyle& b) {
    return a.colour.r == b.colour.r && a.colour.g == b.colour.g && a.colour.b == b.colour.b &&
           a.invisible == b.invisible && a.rotation == b.rotation;
}

// A text device that also remembers what the engine's layout keeps private: the page's fonts in
// order of first use and the render mode of every character position.
//
// The engine's words keep the font of their first glyph only, one colour and one baseline, and the
// engine glues glyphs of another font, colour or rise onto a word when nothing separates them. This
// device ends the engine's word wherever the style of the next glyph differs from the previous
// one's (font, size, colour, invisibility, rotation, or a baseline more than kBaselineStep away),
// by handing the engine a blank of its own there. The blank takes one character position, so the
// engine does not join the two words again afterwards; breakAt() tells where the blanks are. An
// accent that the engine would put on the letter it sits on (AccentMatcher) gets no blank for its
// font, size or baseline, so that the engine makes it that letter's combining mark.
class LayoutTextDevice : public TextOutputDev {
  public:
    explicit LayoutTextDevice(WebFontCatalog* webFonts)
        : TextOutputDev(nullptr, false, 0, false, false), webFonts_(webFonts) {
        enableHTMLExtras(true);
    }

    void startPage(int pageNum, GfxState* state, XRef* xref) override {
        xref_ = xref;
        glyphs_.clear();
        fonts.clear();
        renderModes.clear();
        charPos = 0;
        hasPrevious_ = false;
        inActualText_ = false;
        breaks_.clear();
        accents_.startPage();
        TextOutputDev::startPage(pageNum, state, xref);
    }

    void updateFont(GfxState* state) override {
        const std::shared_ptr<GfxFont>& font = state->getFont();
        if (font && std::none_of(fonts.begin(), fonts.end(), [&](const std::shared_ptr<GfxFont>& known) {
                return known == font || *known->getID() == *font->getID();
            }))
            fonts.push_back(font);
        TextOutputDev::updateFont(state);
    }

    void drawChar(GfxState* state, double x, double y, double dx, double dy, double originX, double originY,
                  CharCode c, int nBytes, const Unicode* u, int uLen) override {
        const GlyphStyle style = glyphStyle(state, x, y);
        Unicode named = texGlyphCharacter(state, c, u, uLen);
        if (named != 0) u = &named;
        // The engine lays the characters of one glyph (a ligature) out from left to right; those of a
        // right-to-left glyph go in from its right end, as its neighbours do.
        std::vector<Unicode> turned;
        if (u != nullptr && uLen > 1 &&
            std::any_of(u, u + uLen, [](Unicode v) { return bidiClass(v) == Bidi::Right; })) {
            turned.assign(std::make_reverse_iterator(u + uLen), std::make_reverse_iterator(u));
            u = turned.data();
        }
        const EngineGlyph glyph = accents_.measure(state, x, y, dx, dy, c, u, uLen);
        // An accent that the engine puts on its letter belongs to the letter's word, though drawn in
        // another font or size or off the letter's baseline. Inside a marked span of replacement text
        // the engine takes the span as one piece.
        // With web fonts, a span's first glyph may end the word before it (a ligature of another font
        // than the letters before it): the span reaches the engine after that glyph's word end.
        const bool spanStart = inActualText_ && spanDeferred_;
        const bool onLetter = !inActualText_ && accents_.combines(glyph);
        const bool apart = hasPrevious_ && (!inActualText_ || spanStart) &&
                           !sameWordStyle(previous_, style) &&
                           !(onLetter && sameAccentStyle(previous_, style));
        if (apart) {
            static const Unicode blank = 0x20;
            breaks_.push_back(charPos);
            record(1, 0);
            accents_.follow(accents_.measure(state, x, y, dx, dy, 0, &blank, 1), false);
            TextOutputDev::drawChar(state, x, y, dx, dy, originX, originY, 0, 1, &blank, 1);
        }
        if (spanStart) startDeferredSpan(state);
        const bool combined = onLetter && !apart;
        // An accent put on the letter before it leaves the word in the letter's style.
        if (!(combined && isCombiningAccent(glyph.first))) previous_ = style;
        hasPrevious_ = true;
        accents_.follow(glyph, combined);
        if (webFonts_ != nullptr && nBytes > 0) noteGlyph(state, x, y, dx, dy, c, nBytes, u, uLen);
        record(std::max(nBytes, 0), static_cast<unsigned char>(state->getRender()));
        TextOutputDev::drawChar(state, x, y, dx, dy, originX, originY, c, nBytes, u, uLen);
    }

    // A glyph drawn at a character position, with the web font that can show it (-1: none).
    struct DrawnGlyph {
        int charPos = 0;
        int nBytes = 0;
        std::vector<Unicode> chars;
        int webFont = -1;
        ShownGlyph key;
        double advance = 0; // in the web font, thousandths of an em
    };

    // The glyph drawn at character position `position`, or nullptr.
    const DrawnGlyph* glyphAt(int position) const {
        const auto found = std::lower_bound(glyphs_.begin(), glyphs_.end(), position,
                                            [](const DrawnGlyph& g, int p) { return g.charPos < p; });
        return found != glyphs_.end() && found->charPos == position ? &*found : nullptr;
    }

    void incCharCount(int nChars) override {
        charPos += std::max(nChars, 0);
        TextOutputDev::incCharCount(nChars);
    }

    // A span's start replaces an open span, and one end closes it, as in the engine.
    void beginActualText(GfxState* state, const GooString* replacement) override {
        inActualText_ = true;
        accents_.close();
        actualText_.clear();
        actualGlyphs_ = 0;
        pending_.reset();
        if (replacement != nullptr) {
            Unicode* chars = nullptr;
            const int length = TextStringToUCS4(replacement->toStr(), &chars);
            if (length > 0) actualText_.assign(chars, chars + length);
            gfree(chars);
        }
        if (webFonts_ != nullptr) {
            deferredReplacement_.reset(replacement != nullptr ? replacement->copy() : nullptr);
            spanDeferred_ = true;
            return;
        }
        TextOutputDev::beginActualText(state, replacement);
    }

    void endActualText(GfxState* state) override {
        // One glyph standing for the replacement text (a ligature marked up as its letters) is shown
        // in a web font as that text: the engine's word holds the text where the glyph is.
        if (webFonts_ != nullptr && actualGlyphs_ == 1 && pending_ && !actualText_.empty() &&
            showableCharacters(actualText_.data(), static_cast<int>(actualText_.size()))) {
            DrawnGlyph& glyph = glyphs_[pending_->index];
            glyph.chars = actualText_;
            glyph.webFont = webFonts_->place(pending_->font, pending_->code,
                                             std::u32string(actualText_.begin(), actualText_.end()),
                                             pending_->advance, &glyph.advance);
        }
        if (spanDeferred_) startDeferredSpan(state);
        inActualText_ = false;
        pending_.reset();
        accents_.close();
        TextOutputDev::endActualText(state);
    }

    bool invisibleAt(int position) const {
        return position >= 0 && static_cast<std::size_t>(position) < renderModes.size() &&
               renderModes[static_cast<std::size_t>(position)] == kInvisibleRenderMode;
    }

    // Whether this device ended a word at character position `position` (the blank's position).
    bool breakAt(int position) const { return std::binary_search(breaks_.begin(), breaks_.end(), position); }

    std::vector<std::shared_ptr<GfxFont>> fonts;
    std::vector<unsigned char> renderModes; // by character position on the page
    int charPos = 0;

  private:
    // Hands the engine the span of replacement text whose start was held back.
    void startDeferredSpan(GfxState* state) {
        spanDeferred_ = false;
        TextOutputDev::beginActualText(state, deferredReplacement_.get());
        deferredReplacement_.reset();
    }

    // Remembers the glyph at the current character position and, when a web font can show it (see
    // readTextLayout), which one.
    void noteGlyph(GfxState* state, double x, double y, double dx, double dy, CharCode c, int nBytes,
                   const Unicode* u, int uLen) {
        DrawnGlyph drawn;
        drawn.charPos = charPos;
        drawn.nBytes = nBytes;
        if (u != nullptr && uLen > 0) drawn.chars.assign(u, u + uLen);
        // Inside a span of replacement text the glyph is settled at the span's end, by that text.
        if (inActualText_) ++actualGlyphs_;
        const std::shared_ptr<GfxFont>& font = state->getFont();
        if (font && (inActualText_ || (uLen >= 1 && showableCharacters(u, uLen))) &&
            showableInWebFont(state)) {
            drawn.key = shownGlyphAt(*state, static_cast<std::uint32_t>(c), x, y);
            const int number = webFonts_->font({drawn.key.fontNum, drawn.key.fontGen},
                                               [&] { return readFontProgram(*font, xref_); });
            const double advance = measuredAdvance(state, dx, dy, c, nBytes);
            if (number >= 0 && inActualText_)
                pending_ = Pending{glyphs_.size(), number, static_cast<std::uint32_t>(c), advance};
            else if (number >= 0)
                drawn.webFont = webFonts_->place(number, static_cast<std::uint32_t>(c),
                                                 std::u32string(u, u + uLen), advance, &drawn.advance);
        }
        glyphs_.push_back(std::move(drawn));
    }

    // Characters a web font can show: no space, control or right-to-left letter.
    static bool showableCharacters(const Unicode* u, int uLen) {
        for (int i = 0; i < uLen; ++i)
            if (u[i] <= 0x20 || (u[i] >= 0x7F && u[i] <= 0x9F) || (u[i] >= 0xD800 && u[i] <= 0xDFFF) ||
                u[i] > 0x10FFFF || isEngineSpace(u[i]) || bidiClass(u[i]) == Bidi::Right)
                return false;
        return true;
    }

    // Whether the glyph is drawn so that a web font can show it (see readTextLayout).
    static bool showableInWebFont(GfxState* state) {
        if (state->getRender() != 0) return false;
        if (state->getFillOpacity() < 1 || state->getBlendMode() != gfxBlendNormal) return false;
        const GfxColorSpace* space = state->getFillColorSpace();
        if (space == nullptr || space->getMode() == csPattern) return false;
        if (state->getFont()->getType() == fontType3) return false;
        double m11 = 0, m12 = 0, m21 = 0, m22 = 0;
        state->getFontTransMat(&m11, &m12, &m21, &m22);
        return m11 > 0 && std::fabs(m12) < 0.001 && std::fabs(m21) < 0.001 && m22 < 0;
    }

    // The glyph's advance in thousandths of an em, from the step the engine takes after it: the step
    // back in text space, less the character and word spacing, over the size and the horizontal scale.
    static double measuredAdvance(GfxState* state, double dx, double dy, CharCode c, int nBytes) {
        const double* m = state->getTextMat();
        const double determinant = m[0] * m[3] - m[1] * m[2];
        const double size = state->getFontSize(), scale = state->getHorizScaling();
        if (determinant == 0 || size == 0 || scale == 0) return 0;
        const double step = (m[3] * dx - m[2] * dy) / determinant;
        double advance = step / scale - state->getCharSpace();
        if (nBytes == 1 && c == 0x20) advance -= state->getWordSpace();
        return 1000 * advance / size;
    }

    // Takes the next `count` character positions, drawn in render mode `mode`.
    void record(int count, unsigned char mode) {
        const std::size_t end = static_cast<std::size_t>(charPos) + static_cast<std::size_t>(count);
        if (renderModes.size() < end) renderModes.resize(end, 0);
        std::fill(renderModes.begin() + charPos, renderModes.begin() + static_cast<std::ptrdiff_t>(end),
                  mode);
        charPos += count;
    }

    GlyphStyle previous_;
    bool hasPrevious_ = false;
    std::vector<int> breaks_; // character positions of the blanks, increasing
    bool inActualText_ = false;
    AccentMatcher accents_;
    WebFontCatalog* webFonts_ = nullptr;
    XRef* xref_ = nullptr;
    std::vector<DrawnGlyph> glyphs_; // by increasing character position
    // In a span of replacement text: the text, the glyphs drawn, and the one to show in a web font.
    struct Pending {
        std::size_t index = 0; // in glyphs_
        int font = -1;
        std::uint32_t code = 0;
        double advance = 0;
    };
    std::vector<Unicode> actualText_;
    int actualGlyphs_ = 0;
    std::optional<Pending> pending_;
    // With web fonts, a span's start waits for its first glyph (see drawChar).
    bool spanDeferred_ = false;
    std::unique_ptr<GooString> deferredReplacement_;
};

// Settles the web font of a word read from the engine's `word`: the glyphs found from its first
// character position on, each standing for the word's next characters, all in the same web font.
void placeInWebFont(LayoutWord& word, const TextWord& engineWord, const LayoutTextDevice& device) {
    int position = engineWord.getCharPos();
    int web = -1;
    std::vector<ShownGlyph> glyphs;
    double advances = 0;
    for (std::size_t next = 0; next < word.chars.size();) {
        const LayoutTextDevice::DrawnGlyph* glyph = device.glyphAt(position);
        if (glyph == nullptr || glyph->webFont < 0 || (web >= 0 && glyph->webFont != web) ||
            glyph->chars.size() > word.chars.size() - next ||
            !std::equal(glyph->chars.begin(), glyph->chars.end(),
                        word.chars.begin() + static_cast<std::ptrdiff_t>(next)))
            return;
        web = glyph->webFont;
        glyphs.push_back(glyph->key);
        advances += glyph->advance;
        position += glyph->nBytes;
        next += glyph->chars.size();
    }
    if (web < 0 || position != engineWord.getCharPos() + engineWord.getCharLen()) return;
    word.webFont = web;
    word.glyphs = std::move(glyphs);
    word.webWidth = advances * word.fontSize / 1000;
}

FontInfo describeFont(GfxFont& font) {
    FontInfo info;
    if (font.getName()) info.name = *font.getName();
    info.flags = font.getFlags();
    if (!font.isCIDFont()) {
        auto& simple = static_cast<Gfx8BitFont&>(font);
        char** encoding = simple.getEncoding();
        for (int code = 0; code < 256 && encoding != nullptr; ++code) {
            if (encoding[code] != nullptr && std::strcmp(encoding[code], "m") == 0) {
                info.mWidth = simple.getWidth(static_cast<unsigned char>(code));
                break;
            }
        }
    }
    info.descent = font.getDescent();
    if (info.descent < -0.5) info.descent = -0.25;
    return info;
}

// The baseline of a box whose glyphs stand on the edge given by the rotation.
double baselineOf(int rotation, double xMin, double yMin, double xMax, double yMax, double descent,
                  double size) {
    switch (rotation) {
    case 1:
        return xMin - descent * size;
    case 2:
        return yMin - descent * size;
    case 3:
        return xMax + descent * size;
    default:
        return yMax + descent * size;
    }
}

// Moves the edge of a word's box that its glyphs stand on to `descent` times `size` beyond the
// baseline `base`, so that baselineOf gives `base` back with the same descent. The engine places that
// edge with the font's own descent, which the font list replaces when it is deeper than half an em.
void placeDescentEdge(LayoutWord& word, int rotation, double base, double descent) {
    const double depth = descent * word.fontSize;
    switch (rotation) {
    case 1:
        word.xMin = base + depth;
        break;
    case 2:
        word.yMin = base + depth;
        break;
    case 3:
        word.xMax = base - depth;
        break;
    default:
        word.yMax = base - depth;
        break;
    }
}

// The baseline that a line's text stands on, for telling its raised and lowered pieces apart: among
// the words of the line's main size (the size of the most characters; of two sizes with as many, the
// larger), the baseline of the most characters, words less than kBaselineStep off a baseline counting
// as on it; of two baselines with as many, the one of the earlier word. A lowered or raised piece
// (a subscript, an exponent, the E of the TeX logo) does not move it, whatever its size. Without a
// word of finite size and baseline, the baseline from the line's box and its first word's descent.
double standingBaseline(const LayoutLine& line, double firstDescent) {
    auto counts = [](const LayoutWord& word) {
        return std::isfinite(word.fontSize) && std::isfinite(word.baseline);
    };
    // The main size: sizes in increasing order with the characters of each.
    std::vector<std::pair<double, std::size_t>> sizes;
    for (const LayoutWord& word : line.words)
        if (counts(word)) sizes.emplace_back(word.fontSize, word.chars.size());
    if (sizes.empty())
        return baselineOf(line.rotation, line.xMin, line.yMin, line.xMax, line.yMax, firstDescent,
                          line.fontSize);
    std::sort(sizes.begin(), sizes.end());
    double mainSize = 0;
    std::size_t mainChars = 0;
    for (std::size_t i = 0; i < sizes.size();) {
        std::size_t chars = 0, j = i;
        for (; j < sizes.size() && sizes[j].first == sizes[i].first; ++j)
            chars += sizes[j].second;
        if (chars >= mainChars) {
            mainSize = sizes[i].first;
            mainChars = chars;
        }
        i = j;
    }

    // The main-size words by baseline, and the characters within kBaselineStep of each one's.
    struct Word {
        double baseline = 0;
        std::size_t chars = 0;
        std::size_t index = 0; // in the line
    };
    std::vector<Word> words;
    for (std::size_t i = 0; i < line.words.size(); ++i) {
        const LayoutWord& word = line.words[i];
        if (counts(word) && word.fontSize == mainSize) words.push_back({word.baseline, word.chars.size(), i});
    }
    std::sort(words.begin(), words.end(),
              [](const Word& a, const Word& b) { return a.baseline < b.baseline; });
    std::vector<std::size_t> before(words.size() + 1, 0); // characters of the words before each
    for (std::size_t i = 0; i < words.size(); ++i)
        before[i + 1] = before[i] + words[i].chars;
    const Word* best = nullptr;
    std::size_t bestChars = 0;
    for (const Word& word : words) {
        const auto low = std::lower_bound(words.begin(), words.end(), word.baseline - kBaselineStep,
                                          [](const Word& w, double at) { return w.baseline < at; });
        const auto high = std::upper_bound(words.begin(), words.end(), word.baseline + kBaselineStep,
                                           [](double at, const Word& w) { return at < w.baseline; });
        const std::size_t chars = before[static_cast<std::size_t>(high - words.begin())] -
                                  before[static_cast<std::size_t>(low - words.begin())];
        if (best == nullptr || chars > bestChars || (chars == bestChars && word.index < best->index)) {
            best = &word;
            bestChars = chars;
        }
    }
    return best->baseline;
}

// The distance from the end of `before` to the start of `after` along the writing direction of
// `rotation`, as the engine measures the room between two words.
double primaryGap(const LayoutWord& before, const LayoutWord& after, int rotation) {
    switch (rotation) {
    case 1:
        return after.yMin - before.yMax;
    case 2:
        return before.xMin - after.xMax;
    case 3:
        return before.yMin - after.yMax;
    default:
        return after.xMin - before.xMax;
    }
}

// Whether the engine would have kept the glyphs on both sides of a word end that the device made in
// one word: same size and rotation, baselines within kBaselineStep, and no more room between them
// than the engine's smallest word space (a tenth of the font size). Its finer test for a space
// between two separate words would find one in room that it takes for letter spacing inside a word.
bool oneWordForTheEngine(const LayoutWord& before, const LayoutWord& after, int beforeRotation,
                         int afterRotation) {
    constexpr double kMinWordSpace = 0.1;
    return beforeRotation == afterRotation && before.fontSize == after.fontSize &&
           std::fabs(before.baseline - after.baseline) <= kBaselineStep &&
           primaryGap(before, after, beforeRotation) <= kMinWordSpace * before.fontSize;
}

// Numbers the page's web fonts in order of first use and gathers the glyphs they show. A line with
// right-to-left letters is written as one piece in its first word's style, so its words stay in the
// page image.
void listWebFonts(PageLayout& layout, const WebFontCatalog& webFonts) {
    std::vector<int> used;
    for (LayoutColumn& column : layout.columns)
        for (LayoutParagraph& paragraph : column.paragraphs)
            for (LayoutLine& line : paragraph.lines) {
                const bool rightToLeft =
                    std::any_of(line.words.begin(), line.words.end(),
                                [](const LayoutWord& w) { return hasRightToLeft(w.chars); });
                for (LayoutWord& word : line.words) {
                    if (word.webFont < 0) continue;
                    if (rightToLeft) {
                        word.webFont = -1;
                        word.glyphs.clear();
                        continue;
                    }
                    const auto known = std::find(used.begin(), used.end(), word.webFont);
                    const int local = static_cast<int>(known - used.begin());
                    if (known == used.end()) {
                        used.push_back(word.webFont);
                        layout.webFonts.push_back(webFonts.fileName(word.webFont));
                    }
                    word.webFont = local;
                    layout.shownGlyphs.insert(layout.shownGlyphs.end(), word.glyphs.begin(),
                                              word.glyphs.end());
                }
            }
    std::sort(layout.shownGlyphs.begin(), layout.shownGlyphs.end());
}

} // namespace

int strongDirectionBalance(const LayoutLine& line) {
    int balance = 0;
    for (const LayoutWord& word : line.words)
        for (const std::uint32_t u : word.chars) {
            const Bidi bidi = bidiClass(u);
            balance += bidi == Bidi::Right ? 1 : bidi == Bidi::Left ? -1 : 0;
        }
    return balance;
}

void putLineInReadingOrder(LayoutLine& line, bool rightToLeft) {
    if (std::none_of(line.words.begin(), line.words.end(),
                     [](const LayoutWord& word) { return hasRightToLeft(word.chars); }))
        return;

    // The line as cells from left to right: a character with the marks that follow it, or the space
    // after a word.
    struct Cell {
        std::vector<std::uint32_t> chars;
        std::size_t word = 0;
        bool space = false;
        Bidi bidi = Bidi::Neutral;
    };
    std::vector<Cell> cells;
    for (std::size_t w = 0; w < line.words.size(); ++w) {
        bool started = false;
        for (const std::uint32_t u : line.words[w].chars) {
            if (started && bidiClass(u) == Bidi::Mark) {
                cells.back().chars.push_back(u);
                continue;
            }
            cells.push_back({{u}, w, false, bidiClass(u)});
            started = true;
        }
        if (line.words[w].spaceAfter) cells.push_back({{}, w, true, Bidi::Neutral});
    }

    auto turn = [&cells](std::size_t from, std::size_t to) {
        std::reverse(cells.begin() + static_cast<std::ptrdiff_t>(from),
                     cells.begin() + static_cast<std::ptrdiff_t>(to));
    };
    // Calls `found(from, to)` for every run of cells in [begin, end) that starts and ends with a cell
    // `inRun` accepts and holds no cell that `stops` accepts.
    auto forEachRun = [&cells](std::size_t begin, std::size_t end, auto inRun, auto stops, auto found) {
        std::size_t i = begin;
        while (i < end) {
            if (!inRun(cells[i].bidi)) {
                ++i;
                continue;
            }
            std::size_t last = i + 1;
            for (std::size_t j = i + 1; j < end && !stops(cells[j].bidi); ++j)
                if (inRun(cells[j].bidi)) last = j + 1;
            found(i, last);
            i = last;
        }
    };
    auto isRight = [](Bidi bidi) { return bidi == Bidi::Right; };
    auto isLeftOrNumber = [](Bidi bidi) { return bidi == Bidi::Left || bidi == Bidi::Number; };
    auto isNumber = [](Bidi bidi) { return bidi == Bidi::Number; };
    auto isLetter = [](Bidi bidi) { return bidi == Bidi::Left || bidi == Bidi::Right; };
    if (rightToLeft) {
        // The whole line turns; its left-to-right words and numbers turn back.
        turn(0, cells.size());
        forEachRun(0, cells.size(), isLeftOrNumber, isRight, turn);
    } else {
        // Its right-to-left runs turn; the numbers in them turn back.
        auto isLeft = [](Bidi bidi) { return bidi == Bidi::Left; };
        forEachRun(0, cells.size(), isRight, isLeft, [&](std::size_t from, std::size_t to) {
            turn(from, to);
            forEachRun(from, to, isNumber, isLetter, turn);
        });
    }

    // Words again: neighbouring cells of one word make a word in that word's style; a space cell
    // ends the word before it.
    std::vector<LayoutWord> words;
    std::size_t source = 0;
    bool open = false;
    for (Cell& cell : cells) {
        if (cell.space) {
            if (!words.empty()) words.back().spaceAfter = true;
            open = false;
            continue;
        }
        if (!open || cell.word != source) {
            LayoutWord word = line.words[cell.word];
            word.chars.clear();
            word.spaceAfter = false;
            words.push_back(std::move(word));
            source = cell.word;
            open = true;
        }
        words.back().chars.insert(words.back().chars.end(), cell.chars.begin(), cell.chars.end());
    }
    // A line read from right to left is marked as such, so that it is shown from right to left.
    if (rightToLeft && !words.empty()) {
        words.front().chars.insert(words.front().chars.begin(), kRightToLeftEmbedding);
        words.back().chars.push_back(kPopDirectionalFormatting);
    }
    line.words = std::move(words);
}

PageLayout readTextLayout(PdfDocument& document, int page, WebFontCatalog* webFonts) {
    PageLayout layout;
    if (document.impl_->page(page) == nullptr) return layout;

    // A fresh device per page: the engine's device keeps pointing at its old page once the page's
    // text has been taken, so one reused device would return empty later pages.
    LayoutTextDevice device(webFonts);
    PDFDoc& doc = *document.impl_->doc;
    doc.displayPage(&device, page, 72, 72, 0, false, true, false);
    doc.processLinks(&device, page);

    for (const std::shared_ptr<GfxFont>& font : device.fonts)
        layout.fonts.push_back(describeFont(*font));

    auto fontIndexOf = [&](const TextFontInfo* info) {
        for (std::size_t i = 0; i < device.fonts.size(); ++i)
            if (info != nullptr && info->matches(device.fonts[i]->getID())) return static_cast<int>(i);
        // Text whose font the device never announced still needs an entry of the list.
        FontInfo fallback;
        if (info != nullptr && info->getFontName() != nullptr) fallback.name = info->getFontName()->toStr();
        fallback.descent = info != nullptr ? info->getDescent() : 0.0;
        if (fallback.descent < -0.5) fallback.descent = -0.25;
        layout.fonts.push_back(fallback);
        device.fonts.push_back(nullptr);
        return static_cast<int>(layout.fonts.size() - 1);
    };

    for (const TextFlow* flow = device.getFlows(); flow != nullptr; flow = flow->getNext()) {
        LayoutColumn column;
        for (const TextBlock* block = flow->getBlocks(); block != nullptr; block = block->getNext()) {
            LayoutParagraph paragraph;
            for (const TextLine* line = block->getLines(); line != nullptr; line = line->getNext()) {
                LayoutLine out;
                const TextWord* previous = nullptr;
                for (const TextWord* word = line->getWords(); word != nullptr;
                     previous = word, word = word->getNext()) {
                    LayoutWord w;
                    for (int i = 0; i < word->getLength(); ++i)
                        w.chars.push_back(static_cast<std::uint32_t>(*word->getChar(i)));
                    w.font = word->getLength() > 0 ? fontIndexOf(word->getFontInfo(0)) : fontIndexOf(nullptr);
                    w.fontSize = word->getFontSize();
                    word->getColor(&w.red, &w.green, &w.blue);
                    w.invisible = device.invisibleAt(word->getCharPos());
                    w.spaceAfter = word->getSpaceAfter();
                    word->getBBox(&w.xMin, &w.yMin, &w.xMax, &w.yMax);
                    placeDescentEdge(w, word->getRotation(), word->getBaseline(),
                                     layout.fonts[static_cast<std::size_t>(w.font)].descent);
                    w.baseline = word->getBaseline();
                    if (webFonts != nullptr) placeInWebFont(w, *word, device);
                    // Where the device ended the previous word for this one's style, the space
                    // between them is the engine's only if it would have ended the word itself.
                    if (previous != nullptr) {
                        const int end = previous->getCharPos() + previous->getCharLen();
                        if (device.breakAt(end) && word->getCharPos() == end + 1 &&
                            oneWordForTheEngine(out.words.back(), w, previous->getRotation(),
                                                word->getRotation()))
                            out.words.back().spaceAfter = false;
                    }
                    if (out.words.empty()) {
                        out.rotation = word->getRotation();
                        out.fontSize = w.fontSize;
                        out.xMin = w.xMin;
                        out.yMin = w.yMin;
                        out.xMax = w.xMax;
                        out.yMax = w.yMax;
                    } else {
                        out.fontSize = std::max(out.fontSize, w.fontSize);
                        out.xMin = std::min(out.xMin, w.xMin);
                        out.yMin = std::min(out.yMin, w.yMin);
                        out.xMax = std::max(out.xMax, w.xMax);
                        out.yMax = std::max(out.yMax, w.yMax);
                    }
                    out.words.push_back(std::move(w));
                }
                if (!out.words.empty())
                    out.baseline = standingBaseline(
                        out, layout.fonts[static_cast<std::size_t>(out.words.front().font)].descent);
                paragraph.lines.push_back(std::move(out));
            }
            // The engine gives text from left to right; a paragraph of mostly right-to-left letters
            // reads from right to left.
            int balance = 0;
            for (const LayoutLine& line : paragraph.lines)
                balance += strongDirectionBalance(line);
            for (LayoutLine& line : paragraph.lines)
                putLineInReadingOrder(line, balance > 0);
            column.paragraphs.push_back(std::move(paragraph));
        }
        layout.columns.push_back(std::move(column));
    }
    if (webFonts != nullptr) listWebFonts(layout, *webFonts);
    return layout;
}
