#pragma once

#include "ByteSink.h"
#include "Navigation.h"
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
//
// With `navigation` (nullptr: none), the title is the document's own before the page's, when it has
// one; the page's links are empty anchors over their rectangles, above the text, named for screen
// readers by the words they cover (else by where they lead): a page of the range opens in the same
// frame, at its place when the link gives one, an address in a new browsing context with
// rel="noopener noreferrer". Every place on the page that a link or the outline leads to is an
// element with the place's fragment as its id, at its height.
void writeFaithfulPageMarkup(const PageLayout& layout, double cropWidth, double cropHeight, int page,
                             const char* imageUrl, bool emitInvisible, const DocumentNavigation* navigation,
                             ByteSink sink, void* stream);
