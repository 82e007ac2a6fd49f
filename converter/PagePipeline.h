#pragma once

#include "ConverterMain.h"
#include "Navigation.h"
#include "OutputFolder.h"
#include "PdfEngine.h"
#include "WebFonts.h"

#include <functional>
#include <memory>
#include <string>

// How the pages are written: the page images' resolution, whether words drawn in the invisible
// rendering mode appear in the page HTML, whether the pages are faithful and the document's links,
// outline and title for faithful pages (see PageHtmlWriter).
struct PageWriterOptions {
    double resolution = 150;
    bool emitInvisibleText = true;
    bool faithful = false;
    const DocumentNavigation* navigation = nullptr; // read only, alive until writePages returns
    WebFontCatalog* webFonts = nullptr;             // faithful pages' web fonts, shared by the page threads
};

// Opens one more instance of the document being converted, for a further drawing thread: the same
// file with the same passwords, or nullptr when that cannot be done (the file is not a regular file
// any more, or no longer the same one). Called on the page threads, never twice at once.
using DocumentCopier = std::function<std::unique_ptr<PdfDocument>()>;

// The page loop of the converter entry. For every page p of first..last, in increasing order, creates
// "<folder>/page<p>.html" and "<folder>/page<p>.png" and writes the page of `document` into them with
// a PageHtmlWriter of `options`. Returns:
//   0  every page written (also when first > last);
//   99 a page's file cannot be created: "I/O Error: Couldn't open HTML file '<path>'" or "I/O Error:
//      Couldn't open PNG file '<path>'" (the page's HTML file, if created, stays empty);
//   2  a page fails: "I/O Error: Error converting page <p>"; its files stay as far as written. A
//      page whose files do not reach the disk whole (a write or the close fails, as on a full disk)
//      fails too, after "I/O Error: Couldn't write PNG file '<path>'" and/or "I/O Error: Couldn't
//      write HTML file '<path>'".
// Pages after a failed page are not written, and none of their files exist. `pageDone`, unless
// nullptr, is called with the page number after each page is written, in page order, on the
// calling thread.
//
// `pageThreads` 0 works in one thread: each page is written completely before the next one is
// drawn, on the calling thread, with `document` alone. Otherwise up to `pageThreads` threads draw
// pages, read their text and encode their images, taking the next page to draw whenever no drawn page
// waits for its encoding. A thread that draws has a document of its own: the first one `document`,
// every further one a copy from `copyDocument` (messages given while a copy opens are not shown; a
// thread without a copy only encodes). The page's text is read while another thread encodes its image,
// so a one-page document takes two threads and no copy. The calling thread writes the pages to their
// files strictly in page order, a page only once every earlier page succeeded, and prints the
// engine's messages about a page when it writes the page: files, messages and the result are the same
// as in one thread.
//
// Memory: the pages between drawing and writing hold together at most one unpacked raster per page
// thread (so that every thread can encode a page that does not pack, such as a scan) up to 128 MB, at
// least one raster, or the first page waiting to be written alone when that is larger; the drawing
// threads' own page bitmaps are kept to 128 MB together (at least one thread draws): at 600 dpi one
// thread draws, as it takes a Letter page's whole share. A page whose background equals one of the
// last few small ones encoded (plain text pages, once their text is left out) takes that page's PNG
// bytes, which encoding it again would give, instead of being encoded.
int writePages(PdfDocument& document, const PageWriterOptions& options, const DocumentCopier& copyDocument,
               const std::string& folder, int first, int last, int pageThreads,
               PageDoneHandler pageDone = nullptr);

// The same into the open folder `folder`: every file is created relative to it (see OutputFolder), and
// the messages name the files under its path.
int writePages(PdfDocument& document, const PageWriterOptions& options, const DocumentCopier& copyDocument,
               const OutputFolder& folder, int first, int last, int pageThreads,
               PageDoneHandler pageDone = nullptr);

// Called by a page thread of writePages before it takes page `page` to draw, outside the pipeline's
// lock; nullptr (the default) calls nothing. Tests hold drawing back with it, so that the pages are
// written while the threads fall behind.
using PageDrawHook = void (*)(int page);
void setPageDrawHook(PageDrawHook hook);

// The number of page threads for writePages: the environment variable LUMARCH_PAGE_THREADS when it
// holds a number (0 for one thread for everything; at most 64), else LUMARCH_ENCODE_THREADS, its
// former name, read the same way, else the number of processor cores.
int pageThreadsSetting();
