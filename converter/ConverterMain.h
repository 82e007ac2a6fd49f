#pragma once

#include "ConverterResult.h"

// The converter entry: turns one PDF into one folder of HTML output.

// Converts the PDF named by the argument vector into an existing folder: for every page p of the
// range "<folder>/page<p>.png" (the page without its upright text) and "<folder>/page<p>.html", then
// "<folder>/guide.html" with one link per converted page. Returns a ConverterResult. With -faithful the
// pages carry the document's links and title, and the guide starts with its outline (see
// writeFaithfulPageMarkup and writeFaithfulGuide).
//
// argv[0] is never read. The options (-f N, -l N, -r DPI, -skipinvisible, -faithful, -opw PW, -upw PW, -q,
// -cfg FILE, and -h/-help/--help/-? which are ignored) may stand anywhere; they are removed from the
// vector in place (argc is not changed, the elements are rearranged) and every call starts from
// their defaults. After them argv[1] is the PDF and argv[2] the folder; further elements are ignored,
// and "--" makes everything after it positional. Passwords keep their first 127 bytes (the longest
// an AES-256 document takes; the older handlers use the first 32 themselves), the configuration file
// name its first 255. When the document refuses a non-ASCII password, it is tried once more in its
// Latin-1 form, which is how the older handlers (RC4, AES-128) expect a typed "ä".
//
// A vector that does not parse, lacks one of the two paths or gives a resolution below 1 DPI
// ("Command Line Error: The resolution (-r) must be 1 DPI or more") returns 99 before any engine
// work and writes nothing. Larger resolutions have no limit: a page whose image would exceed the
// page writer's pixel budget is drawn as large as the budget allows, with a note on the error
// channel. The range is -f to -l: a first page below 1 becomes 1, a last page below 1 or beyond the
// document becomes its last page; an empty range converts nothing and still writes an empty guide.
// The document's text must be copyable: opened with its owner password, or its permissions grant
// text extraction.
//
// Messages go to the error channel ("Category: message" on standard error) unless -q is given,
// which also silences the engine: "Permission Error: Copying of text from this document is not
// allowed.", "I/O Error: Couldn't open HTML file '<path>'" (a page or the guide), "I/O Error:
// Couldn't open PNG file '<path>'", "I/O Error: Error converting page <p>". Pages converted before a
// failure stay on disk; after a page failure no guide is written. The engine configuration, the
// document and the page writer live for this call only; no file stays open when it returns.
//
// Every output file is created relative to the folder opened once (see OutputFolder), never through
// its path again. `outputFolderFd`, when not -1, is a descriptor of the output folder that the caller
// has opened (the conversion worker receives it from the program that made the folder): the files
// are created in it, and argv[2] only names them in messages. The caller keeps its descriptor.
//
// Not re-entrant: the engine's configuration and the error channel are process-wide, so one call
// at a time per process.
int converterMain(int argc, char* argv[], int outputFolderFd = -1);

// Called once for every page of the range that has been written, with its page number; nullptr (the
// default) calls nothing. It may be called from any thread that converterMain uses and must not
// block for long. The conversion worker sets it to report progress to the program that watches it.
// Process-wide, like the engine state; set it before converterMain, not during a call.
using PageDoneHandler = void (*)(int page);
void setPageDoneHandler(PageDoneHandler handler);

// Called once per call of converterMain, when the document is open, its text may be copied and the
// range is clamped: the document's page count and the first and last page to convert (last < first
// when the range is empty). nullptr (the default) calls nothing. Process-wide like the page handler;
// the conversion worker sets it to tell the program that watches it how many pages are coming.
using PageRangeHandler = void (*)(int pageCount, int firstPage, int lastPage);
void setPageRangeHandler(PageRangeHandler handler);

// Called when the document cannot be opened (the call then returns kConverterOpenFailed), with why.
// nullptr (the default) calls nothing. Process-wide like the other handlers; the conversion worker
// sets it to tell the program that watches it.
using OpenFailureHandler = void (*)(OpenFailure failure);
void setOpenFailureHandler(OpenFailureHandler handler);

// Called at most once per call of converterMain with -faithful, once the range is known and before
// the pages are written, with the document's own title in UTF-8 (not escaped; see
// readDocumentTitle) when it has one. nullptr (the default) calls nothing. Process-wide like the other
// handlers: the conversion worker and the command-line converter set it to name the entry page.
using DocumentTitleHandler = void (*)(const char* title);
void setDocumentTitleHandler(DocumentTitleHandler handler);

// Does ahead of a conversion what every conversion in this process would otherwise do first,
// whatever its document: the page image encoder's one-time check. (The system's font configuration
// is not loaded ahead: the engine needs it only for a PDF that draws glyphs other than upright text,
// and loading it costs more than a page of text.) Optional and quick to repeat; the conversion worker
// calls it while it waits for its argument vector.
void prepareConverter();
