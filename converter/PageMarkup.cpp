/*
 * Builds a page's HTML in strings and hands it to the sink in document order: head, font rules,
 * background image, then the text lines. The font loop must come before the lines, because it
 * passes each font's slot in `scales` to classifyFont, and lineMarkup multiplies font sizes by
 * those slots. A font's position in the layout's list ties its "#f" rule to the spans with that
 * id. Each character passes through appendHtmlChar, which remaps first, then escapes or encodes.
 * Numbers go through one saturating truncation, so odd coordinates still print as integers.
 */
#include "PageMarkup.h"

#include "FontStyle.h"

#include <array>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

using namespace std::string_view_literals;

namespace {

// Both ends are inclusive, which gives the table 263 entries. The table is built at compile time,
// so an entry set outside this range stops the build instead of writing out of bounds.
constexpr std::uint32_t remapFirst = 0xF6F9;
constexpr std::uint32_t remapLast = 0xF7FF;

// Private-use code points of old fonts (small capitals, old-style figures, ...) mapped to the ordinary
// characters they stand for; 0 leaves a code point as it is.
constexpr std::array<std::uint32_t, remapLast - remapFirst + 1> makeRemapTable() {
    std::array<std::uint32_t, remapLast - remapFirst + 1> table{};
    auto set = [&table](std::uint32_t from, std::uint32_t to) { table[from - remapFirst] = to; };
    auto setRange = [&set](std::uint32_t from, std::uint32_t last, std::uint32_t to) {
        for (std::uint32_t u = from; u <= last; ++u)
            set(u, to + (u - from));
    };
    set(0xF6F9, 0x0141);
    set(0xF6FA, 0x0152);
    set(0xF6FD, 0x0160);
    set(0xF6FF, 0x017D);
    set(0xF721, 0x0021);
    set(0xF724, 0x0024);
    set(0xF726, 0x0026);
    // Offsets carry over within a range: 0xF734 becomes 0x30 + 4 = 0x34, the digit 4.
    setRange(0xF730, 0xF739, 0x0030);
    set(0xF73F, 0x003F);
    // These become capitals, not lowercase letters: 0xF761 gives A and 0xF77A gives 0x41 + 0x19 =
    // 0x5A, Z.
    setRange(0xF761, 0xF77A, 0x0041);
    set(0xF7A1, 0x00A1);
    set(0xF7A2, 0x00A2);
    set(0xF7BF, 0x00BF);
    // The accented letters take two ranges because 0xF7F7 would land on 0xC0 + 0x17 = 0xD7, the
    // multiplication sign; that code point keeps its 0 and is not remapped.
    setRange(0xF7E0, 0xF7F6, 0x00C0);
    setRange(0xF7F8, 0xF7FE, 0x00D8);
    set(0xF7FF, 0x0178);
    return table;
}

constexpr auto remapTable = makeRemapTable();

// Truncates toward zero; values beyond the range of int saturate and NaN gives 0.
int truncateToInt(double value) {
    // NaN compares false with both limits below, so without this test it would reach the cast,
    // which is undefined for it.
    if (std::isnan(value)) return 0;
    // The limits are tested before the cast because converting a double outside the range of int
    // is undefined.
    if (value >= static_cast<double>(INT_MAX)) return INT_MAX;
    if (value <= static_cast<double>(INT_MIN)) return INT_MIN;
    return static_cast<int>(value);
}

void appendInt(std::string& out, double value) {
    out += std::to_string(truncateToInt(value));
}

// A colour component 0..1 as two lowercase hexadecimal digits (at least two; a minus sign if negative).
void appendColourComponent(std::string& out, double component) {
    // Truncated, not rounded: 0.5 gives 127.5, then 127, written as 7f; 1.0 gives ff.
    const int value = truncateToInt(component * 255);
    // Negating in unsigned arithmetic keeps INT_MIN well defined, where negating the int would
    // overflow.
    unsigned magnitude = value < 0 ? 0u - static_cast<unsigned>(value) : static_cast<unsigned>(value);
    if (value < 0) out += '-';
    std::string digits;
    // The body runs at least once, so 0 still yields a digit and is then padded to 00; 10 yields
    // a, padded to 0a.
    do {
        digits.insert(digits.begin(), "0123456789abcdef"[magnitude % 16]);
        magnitude /= 16;
    } while (magnitude != 0);
    if (digits.size() < 2) digits.insert(digits.begin(), '0');
    out += digits;
}

void writeLiteral(ByteSink sink, void* stream, std::string_view text) {
    sink(stream, text.data(), text.size());
}

void writeString(ByteSink sink, void* stream, const std::string& text) {
    sink(stream, text.data(), text.size());
}

// -1 (super) when the word sits more than a point above the line's baseline, +1 (sub) when more than a
// point below, 0 otherwise, also when the distance is not a number.
int verticalAlignment(double wordBaseline, double lineBaseline) {
    // Vertical coordinates grow downwards, so a word above the line has the smaller baseline: 95
    // against 100 gives -5, super. A difference of exactly 1 either way still counts as on the
    // baseline.
    const double d = wordBaseline - lineBaseline;
    if (d < -1) return -1;
    if (d > 1) return 1;
    return 0;
}

std::string_view alignmentName(int alignment) {
    return alignment < 0 ? "super"sv : alignment > 0 ? "sub"sv : "baseline"sv;
}

std::string lineMarkup(const LayoutLine& line, const std::vector<double>& scales, bool emitInvisible) {
    std::string markup;
    const LayoutWord* previous = nullptr;
    int previousAlignment = 0;
    for (const LayoutWord& word : line.words) {
        // Skipped before `previous` is updated, so a hidden word between two equally styled ones
        // does not split their run. Its trailing space goes with it.
        if (!emitInvisible && word.invisible) continue;
        const int alignment = verticalAlignment(word.baseline, line.baseline);
        // Compared with the last word written, not the last in the line. The null test comes first
        // because the other tests dereference `previous`.
        const bool newRun = previous == nullptr || word.font != previous->font ||
                            word.fontSize != previous->fontSize || alignment != previousAlignment ||
                            word.red != previous->red || word.green != previous->green ||
                            word.blue != previous->blue;
        if (newRun) {
            if (previous != nullptr) markup += "</span>"sv;
            // The sign is tested before the cast, since a negative index would turn into a huge
            // size. A font outside the list keeps its number in the id but is scaled by 1.
            const bool knownFont = word.font >= 0 && static_cast<std::size_t>(word.font) < scales.size();
            const double scale = knownFont ? scales[static_cast<std::size_t>(word.font)] : 1.0;
            markup += "<span id=\"f"sv;
            markup += std::to_string(word.font);
            markup += "\" style=\"font-size:"sv;
            appendInt(markup, scale * word.fontSize);
            markup += "px;vertical-align:"sv;
            markup += alignmentName(alignment);
            markup += ";color:#"sv;
            appendColourComponent(markup, word.red);
            appendColourComponent(markup, word.green);
            appendColourComponent(markup, word.blue);
            markup += ";\">"sv;
        }
        for (const std::uint32_t u : word.chars)
            appendHtmlChar(markup, u);
        if (word.spaceAfter) markup += ' ';
        previous = &word;
        previousAlignment = alignment;
    }
    // When no word was written there is no span to close and the result is empty; the caller still
    // writes the line's div.
    if (previous != nullptr) markup += "</span>"sv;
    return markup;
}

} // namespace

void appendHtmlChar(std::string& out, std::uint32_t u) {
    // The range test guards the subtraction, which would wrap for smaller values. Remapping
    // precedes escaping, so 0xF726 becomes an ampersand and then leaves as an entity.
    if (u >= remapFirst && u <= remapLast && remapTable[u - remapFirst] != 0) u = remapTable[u - remapFirst];

    auto byte = [&out](std::uint32_t value) { out += static_cast<char>(static_cast<unsigned char>(value)); };
    // Takes six bits starting at `shift` and marks them as a continuation byte. For 0x20AC the
    // lead byte is 0xE0 + 2 = 0xE2, then shift 6 gives 0x82 and shift 0 gives 0xAC.
    auto continuation = [&byte](std::uint32_t value, int shift) { byte(0x80 + ((value >> shift) & 0x3F)); };

    if (u <= 0x7F) {
        switch (u) {
        case '&':
            out += "&amp;"sv;
            break;
        case '<':
            out += "&lt;"sv;
            break;
        case '>':
            out += "&gt;"sv;
            break;
        default:
            byte(u);
            break;
        }
    } else if (u <= 0x7FF) {
        byte(0xC0 + (u >> 6));
        continuation(u, 0);
    } else if (u <= 0xFFFF) {
        byte(0xE0 + (u >> 12));
        continuation(u, 6);
        continuation(u, 0);
    } else if (u <= 0x1FFFFF) {
        byte(0xF0 + (u >> 18));
        for (int shift = 12; shift >= 0; shift -= 6)
            continuation(u, shift);
    } else if (u <= 0x3FFFFFF) {
        byte(0xF8 + (u >> 24));
        for (int shift = 18; shift >= 0; shift -= 6)
            continuation(u, shift);
    } else if (u <= 0x7FFFFFFF) {
        byte(0xFC + (u >> 30));
        for (int shift = 24; shift >= 0; shift -= 6)
            continuation(u, shift);
    }
    // Values above 0x7FFFFFFF have no encoding and are left out.
}

void writePageMarkup(const PageLayout& layout, double cropWidth, double cropHeight, const char* imageUrl,
                     bool emitInvisible, ByteSink sink, void* stream) {
    writeLiteral(sink, stream, "<html>\n"sv);
    writeLiteral(sink, stream, "<head>\n"sv);
    writeLiteral(sink, stream, "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\">\n"sv);
    writeLiteral(sink, stream, "<style type=\"text/css\">\n"sv);
    writeLiteral(sink, stream, ".txt { white-space:nowrap; }\n"sv);

    // One factor per font, in the same order as the rules, so a word's font number indexes it
    // directly.
    std::vector<double> scales(layout.fonts.size(), 1.0);
    for (std::size_t i = 0; i < layout.fonts.size(); ++i) {
        std::string rule = "#f";
        rule += std::to_string(i);
        rule += " { "sv;
        rule += classifyFont(layout.fonts[i], scales[i]);
        rule += " }\n"sv;
        writeString(sink, stream, rule);
    }

    writeLiteral(sink, stream, "</style>\n"sv);
    writeLiteral(sink, stream, "</head>\n"sv);
    writeLiteral(sink, stream, "<body onload=\"start()\">\n"sv);

    std::string image = "<img id=\"background\" style=\"position:absolute; left:0px; top:0px;\" width=\"";
    appendInt(image, cropWidth);
    image += "\" height=\""sv;
    appendInt(image, cropHeight);
    image += "\" src=\""sv;
    // Appending a null pointer to a string is undefined, so a missing URL leaves the src attribute
    // empty.
    if (imageUrl != nullptr) image += imageUrl;
    image += "\">\n"sv;
    writeString(sink, stream, image);

    for (const LayoutColumn& column : layout.columns) {
        for (const LayoutParagraph& paragraph : column.paragraphs) {
            for (const LayoutLine& line : paragraph.lines) {
                if (line.rotation != 0) continue;
                std::string div = "<div class=\"txt\" style=\"position:absolute; left:";
                appendInt(div, line.xMin);
                div += "px; top:"sv;
                appendInt(div, line.yMin);
                div += "px;\">"sv;
                div += lineMarkup(line, scales, emitInvisible);
                div += "</div>\n"sv;
                writeString(sink, stream, div);
            }
        }
    }

    writeLiteral(sink, stream, "</body>\n"sv);
    writeLiteral(sink, stream, "</html>\n"sv);
}
