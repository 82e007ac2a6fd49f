#pragma once

#include "WebFonts.h"

#include <optional>

class GfxFont;
class XRef;

// The engine adapter's reading of a PDF font for the web font catalog: its embedded program with the
// glyph and advance of every character code as the engine's rasterizer finds them, or nothing for a
// font a browser cannot be given (Type 3, not embedded, a bare CID Type 1 program, vertical writing,
// a program the engine cannot parse or larger than WebFontCatalog::kMaxProgramBytes).
std::optional<FontProgram> readFontProgram(GfxFont& font, XRef* xref);
