#pragma once

#include <string>
#include <utility>
#include <vector>

// A tiny PDF writer for test fixtures: pages with a media box, an optional crop box and a rotation,
// text in the standard 14 fonts (not embedded, WinAnsi encoding except Symbol and ZapfDingbats) or in
// fonts the test defines by their metrics, filled rectangles, images and raw content operators. Content
// streams are not compressed; the file has a correct cross-reference table. Coordinates are PDF user space:
// points, origin bottom-left.
//
//   PdfBuilder pdf;
//   pdf.beginPage(612, 792);
//   pdf.text(72, 700, "Hello", {.font = "Times-Roman", .size = 12});
//   pdf.save(dir.file("hello.pdf"));

struct TextStyle {
    std::string font = "Helvetica"; // a standard 14 base font name, e.g. "Courier-Bold"
    double size = 12;
    double red = 0, green = 0, blue = 0; // fill colour, each 0..1
    int renderMode = 0;                  // Tr: 0 fill, 3 invisible, 7 clip only, ...
    double rise = 0;                     // Ts: the text rise in points, positive raises the glyphs
    // The text matrix's linear part; the position is its translation. The identity draws upright
    // text; {0, 1, -1, 0} turns it a quarter turn counter-clockwise, {-1, 0, 0, 1} mirrors it.
    double a = 1, b = 0, c = 0, d = 1;
};

// One piece of a line drawn by PdfBuilder::textRuns.
struct TextRun {
    std::string bytes;
    TextStyle style;
    double room = 0; // points left free before the run (a displacement in a TJ array)
};

// A font that is not one of the standard 14, described only by its metrics (not embedded; viewers
// substitute a font of their own for the glyphs). Lengths are in thousandths of the em.
struct FontMetrics {
    int flags = 32;     // font descriptor flags; 32: nonsymbolic
    int ascent = 750;   // above the baseline, positive
    int descent = -250; // below the baseline, negative
    int width = 500;    // the advance of every glyph
    // Characters for codes, given as a ToUnicode map (a code may stand for several characters);
    // codes not listed mean what WinAnsi says.
    std::vector<std::pair<unsigned char, std::u32string>> unicode = {};
    // Glyph names for codes (32 to 255) that differ from WinAnsi's, as an encoding's /Differences.
    std::vector<std::pair<unsigned char, std::string>> glyphNames = {};
    // The font dictionary's /Subtype, and entries added to the font descriptor as they stand (such as
    // "/FontFile2 {object 0}" for a program added with PdfBuilder::object).
    std::string subtype = "Type1";
    std::string descriptorEntries = {};
};

// An image for PdfBuilder::image: 8 bits per sample, grey or RGB, rows top to bottom.
struct PdfImage {
    int width = 0;
    int height = 0;
    int components = 3; // 1 grey (DeviceGray), 3 RGB (DeviceRGB)
    std::string filter; // the filter `data` is encoded with, e.g. "FlateDecode"; empty: raw samples
    std::string data;   // the samples, encoded with `filter`
};

class PdfBuilder {
  public:
    // Starts a new page with the media box [0 0 width height]; later calls draw on it.
    void beginPage(double width = 612, double height = 792);

    // Gives the current page a crop box [x0 y0 x1 y1] / a /Rotate value (0, 90, 180, 270).
    void setCropBox(double x0, double y0, double x1, double y1);
    void setRotation(int degrees);

    // Shows `bytes` (one byte per glyph, WinAnsi codes) with its baseline origin at (x, y).
    void text(double x, double y, const std::string& bytes, const TextStyle& style = {});

    // Shows the runs one after the other in one text object, each in its own style (font, size,
    // colour, render mode, rise), the first glyph's baseline origin at (x, y). A run goes on where the
    // previous one ended, after its `room` if it has any. The text matrix is the first run's.
    void textRuns(double x, double y, const std::vector<TextRun>& runs);

    // Defines the font `baseFont` by its metrics, for text whose style names it (any time before build).
    void defineFont(const std::string& baseFont, const FontMetrics& metrics);

    // Fills the rectangle with lower-left corner (x, y) in an RGB colour (components 0..1).
    void fillRect(double x, double y, double width, double height, double red, double green, double blue);

    // Draws `image` stretched over the rectangle with lower-left corner (x, y) (an image XObject of
    // the page; an image drawn twice is stored twice).
    void image(double x, double y, double width, double height, const PdfImage& image);

    // Appends content operators to the current page as they are (no resources are added).
    void raw(const std::string& operators);

    // Objects beyond pages and their content, written as given. In their text, "{page N}" stands for
    // a reference to page N (1-based) and "{object K}" for one to the object that object() returned K
    // for; both are replaced when the file is built.
    //
    // Adds an object (a dictionary, an array, a string, ...) and returns its number for "{object K}".
    int object(const std::string& body);
    // Adds an annotation dictionary, e.g. "<< /Type /Annot /Subtype /Link /Rect [..] /Dest [..] >>",
    // to the current page's /Annots.
    void annotation(const std::string& dictionary);
    // Adds entries to the catalog ("/Outlines {object 0} /Names << ... >>") / makes the document
    // information dictionary ("/Title (Report)").
    void catalogEntries(const std::string& entries);
    void info(const std::string& entries);

    // The whole file. A builder without pages gets one empty Letter page.
    std::string build() const;

    // Writes build() to `path`; false when the file cannot be written.
    bool save(const std::string& path) const;

  private:
    struct Page {
        double width = 612, height = 792;
        bool hasCrop = false;
        double crop[4] = {0, 0, 0, 0};
        int rotation = 0;
        std::string content;
        std::vector<std::string> fonts;  // base font names; resource name /F<index in `fonts_`>
        std::vector<std::size_t> images; // resource name /Im<index in `images_`>
        std::vector<int> annotations;    // objects of `objects_`
    };

    Page& current();
    int fontIndex(const std::string& baseFont);
    // Makes the font a resource of the current page and returns its resource name, "/F<index>".
    std::string useFont(const std::string& baseFont);

    std::vector<Page> pages_;
    std::vector<std::string> fonts_; // every base font used in the document, in order of first use
    std::vector<std::pair<std::string, FontMetrics>> defined_; // fonts defined by their metrics
    std::vector<PdfImage> images_;                             // every image, in order of drawing
    std::vector<std::string> objects_;                         // added by object() and annotation()
    std::string catalogEntries_;
    std::string info_;
};

// A PDF of `pages` small pages (300 by 200 points), page p showing "Page p": the tests' plain
// document of a given length.
std::string numberedPagesPdf(int pages);
