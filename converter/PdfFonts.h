#pragma once

#include "TextLayout.h"
#include "WebFonts.h"

#include <cstdint>
#include <optional>

class GfxFont;
class GfxState;
class XRef;

// The engine adapter's reading of a PDF font for the web font catalog: its embedded program with the
// glyph and advance of every character code as the engine's rasterizer finds them, or nothing for a
// font a browser cannot be given (Type 3, not embedded, a bare CID Type 1 program, vertical writing,
// a program the engine cannot parse or larger than WebFontCatalog::kMaxProgramBytes).
std::optional<FontProgram> readFontProgram(GfxFont& font, XRef* xref);

// The glyph of code `code` that `state`'s font draws at (x, y) of the user space of `state`'s
// transformation, as both the text layout and the page image tell it (see ShownGlyph).
ShownGlyph shownGlyphAt(const GfxState& state, std::uint32_t code, double x, double y);
