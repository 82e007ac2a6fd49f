#pragma once

#include "PdfBuilder.h"

#include <string>

// Fonts embedded in test PDFs the ways PDFs embed them, from font files Debian ships.
enum class EmbeddedKind {
    TrueType, // a .ttf as /FontFile2
    Type1,    // a .t1 as /FontFile, in the PDF's form: clear text, binary eexec part, trailer
    Type1C,   // the CFF table of a .otf as /FontFile3 /Subtype /Type1C
    OpenType, // a whole .otf as /FontFile3 /Subtype /OpenType
};

// Defines `baseFont` in `pdf` as a simple font (WinAnsi encoding, every advance `width` thousandths of
// an em) whose program is the font file `path` embedded as `kind`. False when the file cannot be read
// or is not of the kind.
bool defineEmbeddedFont(PdfBuilder& pdf, const std::string& baseFont, EmbeddedKind kind,
                        const std::string& path, int width = 600);
