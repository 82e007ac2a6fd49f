#pragma once

#include "ByteSink.h"
#include "TextLayout.h"

// Writes the HTML of one page in the faithful format: the page image (the whole page, its text
// included) at the crop box's size in fractional pixels (`cropWidth` x `cropHeight` points, one pixel
// a point), and the page's text over it, transparent, where the PDF draws it, so that it can be
// selected, found and read aloud while the image shows the PDF's own glyphs.
//
// Every line is one absolutely positioned block whose baseline starts where the line's does, turned
// by its rotation's quarter turns; in it every word is an inline block at its own start along the line
// (a left margin from the end of the word before), as wide as the PDF draws it, raised or lowered by
// its distance from the line's baseline, at its true size, and followed by a space inside the block
// where the engine found one. A short script scales each word's glyphs to its box's width once the
// browser has chosen its fonts; without it the words still start at their places. A line holding
// right-to-left letters is one block in reading order, so that the browser joins and orders them.
// Words drawn in the invisible rendering mode are left out when `emitInvisible` is off. `page` names
// the page in the title; `imageUrl` is the image's address, relative to the page.
void writeFaithfulPageMarkup(const PageLayout& layout, double cropWidth, double cropHeight, int page,
                             const char* imageUrl, bool emitInvisible, ByteSink sink, void* stream);
