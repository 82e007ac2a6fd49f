#pragma once

#include "ConverterMain.h"
#include "PageHtmlWriter.h"

#include <string>

// The page loop of the converter entry. For every page p of first..last, in increasing order, creates
// "<folder>/page<p>.html" and "<folder>/page<p>.png" and writes the page into them with `writer`,
// whose document has been handed to it. Returns:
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
// `encoderThreads` 0 works in one thread: each page is written completely before the next one is
// rendered. Otherwise the calling thread renders page after page and lays out their text while up
// to `encoderThreads` threads encode the page images. The pages between rendering and writing hold
// together at most one unpacked raster of memory per encoder thread (so that every encoder can take
// a page that does not pack, such as a scan) up to 128 MB, at least one raster, or a single page when
// that is larger. Files are created and written in page order, a page only once every earlier page
// succeeded, and the engine's messages about a page are printed when the page is written: files,
// messages and the result are the same as in one thread. The engine itself only ever runs on the
// calling thread. A page whose background equals one of the last few small ones encoded (plain text
// pages, once their text is left out) takes that page's PNG bytes, which encoding it again would
// give, instead of being encoded.
int writePages(PageHtmlWriter& writer, const std::string& folder, int first, int last, int encoderThreads,
               PageDoneHandler pageDone = nullptr);

// The number of encoder threads for writePages: the environment variable LUMARCH_ENCODE_THREADS when
// it holds a number (0 for one thread; at most 64), else the number of processor cores.
int encoderThreadsSetting();
