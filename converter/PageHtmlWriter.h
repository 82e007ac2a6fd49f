#pragma once

#include "ByteSink.h"
#include "Navigation.h"
#include "PageImage.h"
#include "PdfEngine.h"
#include "WebFonts.h"

#include <optional>

// Turns pages of an open document into a background image (the page without its upright text, as
// PNG) and an HTML page that lays the text over it as positioned lines of styled runs. One writer
// serves one document: construct it, optionally switch it, hand it the document, then call
// writePage once per page in increasing page order. Needs a live EngineConfig.
class PageHtmlWriter {
  public:
    // `resolution` is the background image's dots per inch.
    explicit PageHtmlWriter(double resolution);
    ~PageHtmlWriter();
    PageHtmlWriter(const PageHtmlWriter&) = delete;
    PageHtmlWriter& operator=(const PageHtmlWriter&) = delete;

    // Whether words drawn in the invisible rendering mode appear in the page HTML (default on).
    void setEmitInvisibleText(bool emit) { emitInvisible_ = emit; }

    // Whether pages are written in the faithful format (default off): the image shows the whole
    // page, its text included, and the HTML lays the text over it transparent, each word where the
    // PDF draws it (see writeFaithfulPageMarkup). Before beginDocument.
    void setFaithful(bool faithful);

    // The document's links, outline and title for faithful pages (see writeFaithfulPageMarkup);
    // nullptr (the default) writes pages without links. Kept, not copied: alive until the last page.
    void setNavigation(const DocumentNavigation* navigation) { navigation_ = navigation; }

    // The document's web fonts for faithful pages: words a web font can show are shown in it and left
    // out of the image (see readTextLayout); nullptr (the default) leaves the text in the image. Kept,
    // not copied: alive until the last page. Page threads share one catalog.
    void setWebFonts(WebFontCatalog* webFonts) { webFonts_ = webFonts; }

    // Keeps the document (owned by the caller, alive until the last writePage) and starts the raster
    // device on it. Once, before the first page.
    void beginDocument(PdfDocument& document);

    // Writes page `page` (1-based): first the background image through `pngSink`/`pngStream`, then
    // the HTML through `htmlSink`/`htmlStream`, with `imageUrl` as the image element's source.
    // Returns 0 on success and 10 when the image cannot be rendered or encoded; then no HTML has
    // been written. Sink results are ignored. A page whose image at the writer's resolution would
    // exceed the pixel budget (PageRasterizer::kPixelBudget) is drawn at the highest resolution
    // that fits, and the writer says so on the error channel: "Warning: Page <p> is drawn at <used>
    // DPI instead of <resolution>: a larger image would exceed 64 million pixels".
    int writePage(int page, const char* imageUrl, ByteSink htmlSink, void* htmlStream, ByteSink pngSink,
                  void* pngStream);

    // writePage in steps, for a caller that encodes the background image elsewhere (on another
    // thread) while the writer goes on with later pages. Per page, in this order: drawBackground
    // renders the background (with writePage's note when the budget made it smaller) and returns
    // false when it cannot be rendered (writePage would return 10); backgroundSize and
    // packBackground give the drawn background's size and the background packed, to be encoded with
    // encodePng; writeHtml writes the HTML that writePage writes after a successful encoding. The
    // engine is used in the same order as by writePage, so the outputs are the same.
    bool drawBackground(int page);
    PageRasterizer::DrawnSize backgroundSize() const { return rasterizer_.drawnSize(); }
    bool packBackground(PackedRaster& image) const { return rasterizer_.pack(image); }
    void writeHtml(int page, const char* imageUrl, ByteSink htmlSink, void* htmlStream);

  private:
    double resolution_;
    bool emitInvisible_ = true;
    bool faithful_ = false;
    const DocumentNavigation* navigation_ = nullptr;
    WebFontCatalog* webFonts_ = nullptr;
    PdfDocument* document_ = nullptr;
    // With web fonts, the text layout is read before the page is drawn: the page's, until its HTML.
    std::optional<PageLayout> layout_;
    int layoutPage_ = 0;
    void readLayoutFirst(int page);
    PageRasterizer rasterizer_;
    // The last page's raster for writePage; its buffer is reused while page sizes stay the same.
    Raster raster_;
};
