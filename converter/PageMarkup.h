#pragma once

#include "ByteSink.h"
#include "TextLayout.h"

#include <string>

// Writes the HTML of one page from its text layout: the head with one CSS rule per font of the page's
// font list, the background image element sized to the crop box (`cropWidth` x `cropHeight` points,
// truncated), and one absolutely positioned div per horizontal line with runs of equally styled words.
// Lines of rotation 1 to 3 are left to the background image. With `emitInvisible` off, words drawn in
// the invisible rendering mode are left out. Every literal is one sink call; every line one more.
void writePageMarkup(const PageLayout& layout, double cropWidth, double cropHeight, const char* imageUrl,
                     bool emitInvisible, ByteSink sink, void* stream);

// Appends one Unicode value as the page HTML writes it: private-use small capitals and old-style
// figures remapped, "&", "<" and ">" escaped, everything else in UTF-8 extended to 31 bits.
void appendHtmlChar(std::string& out, std::uint32_t u);
