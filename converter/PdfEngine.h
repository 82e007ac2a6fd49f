#pragma once

#include "ConverterResult.h"
#include "PageImage.h"
#include "TextLayout.h"

#include <memory>
#include <optional>
#include <string>

// The seam between the conversion core and the PDF engine (poppler). Nothing outside this adapter
// sees an engine type: documents, rasters and text layouts cross it as the project's own types.
//
// The engine keeps process-wide state (its configuration and its error callback), so the process
// works on one document at a time: create an EngineConfig, then open documents and render their
// pages, then release the documents before the configuration. Nothing here throws.

// The rasterizer switches read from the engine configuration file.
struct EngineSettings {
    bool antialias = true;       // "antialias yes|no": smooth glyph edges
    bool vectorAntialias = true; // "vectorAntialias yes|no": smooth edges of vector graphics
};

// The process-wide engine configuration, alive for the lifetime of this object (one at a time).
//
// Construction creates and installs the engine's global parameters, sets its quiet flag and the
// error channel's quiet flag to `quiet`, selects the text encoding "UTF-8" and routes every engine
// message through the error channel ("Category (offset): message" on standard error unless quiet).
// Destruction releases the parameters, restores the error channel's previous quiet flag and the
// engine's default message handling.
//
// Configuration file: `configFile` names it; empty means the default lookup, "~/.xpdfrc" and then
// "/etc/xpdfrc" (the first that can be read). A named file that cannot be opened is reported as a
// "Config Error" ("Couldn't open config file '<path>'") and the default lookup is used instead. Only
// regular files of at most a megabyte are read, and a FIFO is never waited on: any other file, named
// or found by the lookup, is reported ("Couldn't open config file '<path>': Not a regular file", or
// ": Larger than 1 MB") and passed over for the next. The file is read line by line; "#"
// starts a comment; the first word of a line is a command and the rest its arguments. Understood:
//   antialias yes|no          anti-aliasing of glyphs (default yes)
//   vectorAntialias yes|no    anti-aliasing of vector graphics (default yes)
// A bad argument of these commands is reported as a "Config Error" naming the file and line and
// leaves the default; every other command is ignored.
class EngineConfig {
  public:
    explicit EngineConfig(const std::string& configFile = std::string(), bool quiet = false);
    ~EngineConfig();
    EngineConfig(const EngineConfig&) = delete;
    EngineConfig& operator=(const EngineConfig&) = delete;

    // The switches read from the configuration file.
    const EngineSettings& settings() const { return settings_; }

    // The settings of the live configuration, or the defaults when there is none.
    static EngineSettings current();

  private:
    EngineSettings settings_;
    bool previousQuiet_ = false;
};

// Makes the state that the engine sets up on its first page for the whole process (its colour
// profiles), so that threads drawing pages of different documents at the same time find it made
// instead of making it at once. Once per process; quick to repeat.
void prepareEngineForThreads();

// An open PDF document. Needs a live EngineConfig for its whole life.
class PdfDocument {
  public:
    // Opens the file. An absent password is not handed to the engine; a present one is, even when
    // empty. When the file is missing, damaged or the password wrong, ok() is false and the engine
    // has reported why on the error channel. Only a regular file is read (links followed): any
    // other (a FIFO, a device, a folder) is not even waited on and is reported as a file that
    // cannot be opened, "I/O Error: Couldn't open file '<path>': Not a regular file.". A document
    // in which the engine finds no page is damaged too ("Syntax Error: Document has no pages"),
    // also when its page tree promises pages that no walk of the tree reaches (a tree whose kids
    // loop back to it).
    explicit PdfDocument(const std::string& path,
                         const std::optional<std::string>& ownerPassword = std::nullopt,
                         const std::optional<std::string>& userPassword = std::nullopt);
    ~PdfDocument();
    PdfDocument(const PdfDocument&) = delete;
    PdfDocument& operator=(const PdfDocument&) = delete;

    bool ok() const;

    // Whether the document is encrypted and the engine refused the passwords given (or their absence).
    bool passwordRefused() const;
    // Why the document is not ok (meaningless when it is): an encrypted document opened without a
    // password (NeedsPassword) or with a wrong one (WrongPassword); Damaged for every other reason.
    OpenFailure openFailure() const;

    // The number of pages; 0 when not ok.
    int pageCount() const;

    // Whether text may be copied: the document was opened with its correct owner password, or its
    // permission flags grant text extraction (bit 5, value 16). Unencrypted documents permit it.
    bool copyPermitted() const;

    // The crop box of page `page` (1-based) in points as the document states it, without the page's
    // rotation; 0 for a page number out of range.
    double cropWidth(int page) const;
    double cropHeight(int page) const;

    // The page's own rotation in degrees: 0, 90, 180 or 270; 0 for a page number out of range.
    int rotation(int page) const;

  private:
    friend class PageRasterizer;
    friend struct PdfDocumentAccess;
    friend PageLayout readTextLayout(PdfDocument& document, int page, WebFontCatalog* webFonts);
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Renders pages into RGB rasters, by default with upright horizontal text left out: a glyph whose
// transformation in device space (text matrix x CTM x font size, y down) has a positive x scale, a negative y
// scale and both off-diagonal terms below 0.001 in magnitude is not drawn (in the clipping render modes it
// still adds to the clip); every other glyph is drawn. Paper is white; anti-aliasing follows the live
// EngineConfig at beginDocument.
class PageRasterizer {
  public:
    // The largest raster rendered, in pixels (64 million, about 192 MB of RGB; it holds Letter and
    // A4 at 600 dpi). A page that would need more is rendered at the highest resolution that fits.
    // While a page is rendered the engine's bitmap and the raster both exist: about 6 bytes a pixel.
    static constexpr long long kPixelBudget = 64'000'000;

    PageRasterizer();
    ~PageRasterizer();
    PageRasterizer(const PageRasterizer&) = delete;
    PageRasterizer& operator=(const PageRasterizer&) = delete;

    // Whether upright glyphs are drawn too, so that the raster shows the whole page (default off).
    void setDrawText(bool draw);

    // Glyphs left out even when text is drawn, because a web font shows them: a sorted list (see
    // PageLayout::shownGlyphs), kept, not copied, until the next call; nullptr (the default) leaves
    // out none.
    void setShownGlyphs(const std::vector<ShownGlyph>* glyphs);

    // Starts the device on the document (fonts, anti-aliasing). Once per document, before render.
    void beginDocument(PdfDocument& document);

    // Renders page `page` (1-based) of the document given to beginDocument at `dpi` into `raster`
    // (the crop box, the page's own rotation, clipped to the crop box): width and height are the
    // crop box size x dpi / 72 rounded to the nearest integer and at least 1, swapped for pages
    // rotated by 90 or 270 degrees. A `dpi` of 0 or below (or not a number) gives a raster of 1 x 1
    // pixel. The raster's buffer is reused when the size is unchanged. Returns the resolution used,
    // always above 0 (below `dpi` when the pixel budget forced it, a small positive resolution for
    // a `dpi` of 0 or below), or 0 when the page cannot be rendered (no document, page out of
    // range); `raster` is then left unchanged.
    double render(int page, double dpi, Raster& raster);

    // render() in two steps, for callers that keep pages packed: draw() renders the page into the
    // rasterizer's own bitmap (same resolution rule and result as render); drawnSize() then tells
    // the bytes the page takes and pack() packs it (see PackedRaster). Both give nothing (zeros,
    // false) when the last draw failed; the bitmap holds the page until the next draw or render.
    double draw(int page, double dpi);
    struct DrawnSize {
        std::size_t unpacked = 0; // as a Raster: width * 3 * height
        std::size_t packed = 0;   // as a PackedRaster
    };
    DrawnSize drawnSize() const;
    bool pack(PackedRaster& raster) const;

    // The resolution at which a crop box of `width` x `height` points fits kPixelBudget, `dpi` if it
    // already fits. Any resolution fits, however large (even infinite): the result is finite and
    // positive, and the image as large as the budget allows.
    static double fitResolution(double width, double height, double dpi);

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
