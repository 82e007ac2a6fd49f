#pragma once

#include <cstdio>
#include <string>

// The two pages that tie a converted document together. Both are fixed sequences of lines ending in
// carriage return and line feed; nothing in them is escaped.

// Writes "<outputFolder>/guide.html" (the folder as given, then "/"): one link per page from
// `firstPage` to `lastPage`, each loading "page<N>.html" into the frame "contents"; no link when
// firstPage > lastPage. When the file cannot be created, reports "Couldn't open HTML file '<path>'" as
// an I/O error on the error channel and returns false; when it cannot be written whole (a full disk),
// reports "Couldn't write HTML file '<path>'" and returns false.
bool writeGuide(const std::string& outputFolder, int firstPage, int lastPage);

// Writes the two-frame entry page into `file`, which the caller has created for writing, and closes it:
// the title `title` (byte for byte), the guide in the left frame "links" and "page<firstPageNumber>.html"
// in the right frame "contents". Returns false when a write or the close failed (a full disk), or,
// doing nothing, when `file` is null.
bool writeIndexPage(std::FILE* file, const std::string& title, int firstPageNumber);

// Creates (or truncates) "<outputFolder>/index.html" (the folder as given, then "/") and writes the
// entry page into it with writeIndexPage: the title is the name of `pdfPath` without its folder and
// without the part from its last dot on ("report.pdf" gives "report"), the right frame shows
// "page<firstPage>.html". Returns false, reporting nothing, when the file cannot be created or
// written whole.
bool writeIndexFile(const std::string& outputFolder, const std::string& pdfPath, int firstPage);
