#pragma once

#include "OutputFolder.h"

#include <cstdio>
#include <string>

// The entry page "index.html" of a converted document: two frames, the guide on the left and the
// first page on the right. A fixed sequence of lines ending in carriage return and line feed; nothing
// in it is escaped. Written by the command-line converter and by the conversion run for every PDF.

// Writes the two-frame entry page into `file`, which the caller has created for writing, and closes it:
// the title `title` (byte for byte), the guide in the left frame "links", `guideWidth` pixels wide, and
// "page<firstPageNumber>.html" in the right frame "contents". Returns false when a write or the close
// failed (a full disk), or, doing nothing, when `file` is null.
bool writeIndexPage(std::FILE* file, const std::string& title, int firstPageNumber, int guideWidth = 100);

// The guide's width for faithful pages, whose guide starts with the PDF's outline.
inline constexpr int kFaithfulGuideWidth = 220;

// The entry page's title for the PDF `pdfPath`: its name without its folder and without the part
// from its last dot on ("report.pdf" gives "report"), not escaped.
std::string indexTitleOf(const std::string& pdfPath);

// Creates (or truncates) "<outputFolder>/index.html" (the folder as given, then "/") and writes the
// entry page into it with writeIndexPage: the title is the name of `pdfPath` without its folder and
// without the part from its last dot on ("report.pdf" gives "report"), the right frame shows
// "page<firstPage>.html". Returns false, reporting nothing, when the file cannot be created or
// written whole.
bool writeIndexFile(const std::string& outputFolder, const std::string& pdfPath, int firstPage);

// The same in the open folder `outputFolder` (the file is created relative to it, see OutputFolder).
bool writeIndexFile(const OutputFolder& outputFolder, const std::string& pdfPath, int firstPage);
