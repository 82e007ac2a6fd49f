#pragma once

#include "TextLayout.h"

#include <string>

// Decides how the page HTML asks the browser for one font of a page: a generic CSS family with a weight
// and a style, and a factor that shrinks the font's sizes when the font is narrower than the browser's
// likely substitute.
//
// The descriptor flags give the starting values (fixed pitch 1, serif 2, italic 64, force bold 262144).
// The name wins where it is recognised: a six-capital subset tag ("ABCDEF+") is ignored, a style suffix
// ("Bold", "Italic", "Roman", ...) overrides bold and italic, and a known family ("Arial", "Courier",
// "Times", ...) overrides fixed pitch and serif.
//
// Returns "font-family:<family>; font-weight:<weight>; font-style:<style>;" and writes the scale factor
// to `scale`: the font's "m" width divided by the reference width of its kind when narrower, else 1
// (also when the quotient is infinite or not a number).
// No side effects, no state.
std::string classifyFont(const FontInfo& font, double& scale);
