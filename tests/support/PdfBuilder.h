#pragma once

#include <string>
#include <vector>

// A tiny PDF writer for test fixtures: pages with a media box, an optional crop box and a rotation,
// text in the standard 14 fonts (not embedded, WinAnsi encoding except Symbol and ZapfDingbats),
// filled rectangles and raw content operators. Content streams are not compressed; the file has a
// correct cross-reference table. Coordinates are PDF user space: points, origin bottom-left.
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
    // The text matrix's linear part; the position is its translation. The identity draws upright
    // text; {0, 1, -1, 0} turns it a quarter turn counter-clockwise, {-1, 0, 0, 1} mirrors it.
    double a = 1, b = 0, c = 0, d = 1;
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

    // Fills the rectangle with lower-left corner (x, y) in an RGB colour (components 0..1).
    void fillRect(double x, double y, double width, double height, double red, double green, double blue);

    // Appends content operators to the current page as they are (no resources are added).
    void raw(const std::string& operators);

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
        std::vector<std::string> fonts; // base font names; resource name /F<index in `fonts_`>
    };

    Page& current();
    int fontIndex(const std::string& baseFont);

    std::vector<Page> pages_;
    std::vector<std::string> fonts_; // every base font used in the document, in order of first use
};
