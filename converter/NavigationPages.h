#pragma once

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
