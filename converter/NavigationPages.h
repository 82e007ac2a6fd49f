#pragma once

#include "Navigation.h"
#include "OutputFolder.h"

#include <cstdio>
#include <string>

// The guide page of a converted document: a fixed sequence of lines ending in carriage return and
// line feed; nothing in it is escaped. The entry page that shows it beside the pages is in IndexPage.h.

// Writes "<outputFolder>/guide.html" (the folder as given, then "/"): one link per page from
// `firstPage` to `lastPage`, each loading "page<N>.html" into the frame "contents"; no link when
// firstPage > lastPage. When the file cannot be created, reports "Couldn't open HTML file '<path>'" as
// an I/O error on the error channel and returns false; when it cannot be written whole (a full disk),
// reports "Couldn't write HTML file '<path>'" and returns false.
bool writeGuide(const std::string& outputFolder, int firstPage, int lastPage);

// The same in the open folder `outputFolder` (the file is created relative to it, see OutputFolder);
// the messages name the file under the folder's path.
bool writeGuide(const OutputFolder& outputFolder, int firstPage, int lastPage);

// The guide of faithful pages in the open folder: a head naming the document by its title (when it
// has one) in UTF-8, then the document's outline from `navigation` as nested lists in a navigation
// landmark, each entry linking to its place in the frame "contents" (an address opening in a new
// browsing context; an entry leading outside the range or nowhere shown without a link), with a
// note when the outline was cut; then the same page links as writeGuide. Titles are escaped. Fails
// and reports as writeGuide.
bool writeFaithfulGuide(const OutputFolder& outputFolder, int firstPage, int lastPage,
                        const DocumentNavigation& navigation);

// The outline part of the faithful guide, from "<nav" to "</nav>\r\n"; empty when the outline is.
std::string outlineMarkup(const DocumentNavigation& navigation);
