/*
 * Gathers from a PDF font what a web font needs, and gives a drawn glyph a key of font, code and
 * rounded page position. readFontProgram first sorts the font by type, then copies its embedded
 * program, then fills the glyph table. A simple font gets 256 entries holding glyph numbers or
 * glyph names, and a composite font a table by character identifier or the identity flag. A font
 * type, program or parse that cannot be used ends the reading with nullopt, so no half-filled
 * program gets out.
 */
#include "PdfFonts.h"

#include <poppler/GfxFont.h>
#include <poppler/GfxState.h>
#include <poppler/fofi/FoFiTrueType.h>
#include <poppler/fofi/FoFiType1C.h>
#include <poppler/goo/gmem.h>

#include <cmath>
#include <memory>

namespace {

// The most character identifiers of a composite font.
constexpr int kMaxCids = 65536;

// Copies a table of glyph numbers without taking it over; the caller still frees it. A null or
// empty table leaves the program's glyphs as they were, and entries past kMaxCids are left out.
void takeGlyphNumbers(FontProgram& program, const int* numbers, int count) {
    if (numbers == nullptr || count <= 0) return;
    program.glyphs.resize(static_cast<std::size_t>(std::min(count, kMaxCids)));
    for (std::size_t i = 0; i < program.glyphs.size(); ++i)
        program.glyphs[i].id = numbers[i] > 0 ? numbers[i] : -1; // glyph 0 shows nothing
}

// A composite font's map from character identifiers to glyphs, as a program parser gives it (taken
// over and freed); none means each identifier is its glyph's number.
void takeCidMap(FontProgram& program, int* numbers, int count) {
    if (numbers != nullptr)
        takeGlyphNumbers(program, numbers, count);
    else
        program.identity = true;
    gfree(numbers);
}

} // namespace

std::optional<FontProgram> readFontProgram(GfxFont& font, XRef* xref) {
    Ref embedded;
    // Horizontal writing is mode 0; the advances gathered below are widths along that direction.
    if (!font.getEmbeddedFontID(&embedded) || font.getWMode() != 0) return std::nullopt;
    FontProgram program;
    switch (font.getType()) {
    case fontType1:
        program.kind = FontProgramKind::Type1;
        break;
    case fontType1C:
    case fontCIDType0C:
        program.kind = FontProgramKind::Cff;
        break;
    case fontTrueType:
    case fontCIDType2:
        program.kind = FontProgramKind::TrueType;
        break;
    case fontType1COT:
    case fontTrueTypeOT:
    case fontCIDType0COT:
    case fontCIDType2OT:
        program.kind = FontProgramKind::OpenType;
        break;
    default: // Type 3, a bare CID Type 1 program, unknown
        return std::nullopt;
    }
    std::optional<std::vector<unsigned char>> bytes = font.readEmbFontFile(xref);
    if (!bytes || bytes->empty() || bytes->size() > WebFontCatalog::kMaxProgramBytes) return std::nullopt;
    program.bytes.assign(bytes->begin(), bytes->end());
    // The parsers below read the program's own copy through this pointer, so program.bytes must
    // not be changed while one of them is in use.
    const auto* data = reinterpret_cast<const unsigned char*>(program.bytes.data());
    const int length = static_cast<int>(program.bytes.size());
    if (font.getName()) program.family = *font.getName();
    program.ascent = font.getAscent();
    program.descent = font.getDescent();

    if (!font.isCIDFont()) {
        auto& simple = static_cast<Gfx8BitFont&>(font);
        // Advances are in thousandths of an em: a width of 0.5 is stored as 500. Composite fonts
        // return with this table empty.
        program.advances.resize(256);
        for (int code = 0; code < 256; ++code)
            program.advances[static_cast<std::size_t>(code)] =
                1000 * simple.getWidth(static_cast<unsigned char>(code));
        if (font.getType() == fontTrueType || font.getType() == fontTrueTypeOT) {
            // As the rasterizer finds them: through the program's character maps.
            const std::unique_ptr<FoFiTrueType> parsed = FoFiTrueType::make(data, length);
            if (!parsed) return std::nullopt;
            int* numbers = simple.getCodeToGIDMap(parsed.get());
            takeGlyphNumbers(program, numbers, 256);
            gfree(numbers);
        } else {
            // By the names of the font's encoding, as the rasterizer finds them.
            char** names = simple.getEncoding();
            if (names == nullptr) return std::nullopt;
            // A code with no name, or with .notdef, keeps the default entry, so the table can be
            // indexed by code without gaps.
            program.glyphs.resize(256);
            for (int code = 0; code < 256; ++code)
                if (names[code] != nullptr && std::string_view(names[code]) != ".notdef")
                    program.glyphs[static_cast<std::size_t>(code)].name = names[code];
        }
        return program;
    }

    // Composite fonts: the code is the character identifier.
    auto& composite = static_cast<GfxCIDFont&>(font);
    switch (font.getType()) {
    case fontCIDType2:
    case fontCIDType2OT:
        // This table still belongs to the font, so it goes to takeGlyphNumbers; takeCidMap would
        // free it under the font.
        if (composite.getCIDToGID() != nullptr)
            takeGlyphNumbers(program, composite.getCIDToGID(), static_cast<int>(composite.getCIDToGIDLen()));
        else
            program.identity = true;
        break;
    case fontCIDType0C: {
        FoFiType1C* parsed = FoFiType1C::make(data, length);
        if (parsed == nullptr) return std::nullopt;
        int count = 0;
        // The map is an array of its own that outlives the parser, which may therefore be deleted
        // first; takeCidMap frees the map.
        int* numbers = parsed->getCIDToGIDMap(&count);
        delete parsed;
        takeCidMap(program, numbers, count);
        break;
    }
    case fontCIDType0COT: {
        const std::unique_ptr<FoFiTrueType> parsed = FoFiTrueType::make(data, length);
        if (!parsed) return std::nullopt;
        int count = 0;
        takeCidMap(program, parsed->isOpenTypeCFF() ? parsed->getCIDToGIDMap(&count) : nullptr, count);
        break;
    }
    default:
        return std::nullopt;
    }
    return program;
}

ShownGlyph shownGlyphAt(const GfxState& state, std::uint32_t code, double x, double y) {
    ShownGlyph glyph;
    if (const std::shared_ptr<GfxFont>& font = state.getFont()) {
        glyph.fontNum = font->getID()->num;
        glyph.fontGen = font->getID()->gen;
    }
    glyph.code = code;
    glyph.x = x;
    glyph.y = y;
    double deviceX = 0, deviceY = 0;
    state.transform(x, y, &deviceX, &deviceY);
    // Going through points makes the key independent of the resolution drawn at. At 144 dpi a
    // device x of 150 is 75 points and is stored as 1200 sixteenths; at 72 dpi the same place has
    // device x 75 and gives 1200 too. Rounding to sixteenths absorbs small floating-point
    // differences.
    const double toPoints = state.getHDPI() > 0 ? 72.0 / state.getHDPI() : 1.0;
    glyph.pageX = std::llround(deviceX * toPoints * 16);
    glyph.pageY = std::llround(deviceY * toPoints * 16);
    return glyph;
}
