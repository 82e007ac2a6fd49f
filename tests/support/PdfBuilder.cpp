/*
 * Builds small PDF files in memory from drawing calls. Each call appends operators to the content
 * of the page begun last and notes the fonts and images that the page needs; nothing is numbered
 * yet. build() then lays out the objects in a fixed order, works out their numbers from the
 * counts, fills in the references and writes the cross-reference table. Since a reference is often
 * written before its object exists, the order in which build() appends objects must match the
 * numbers it has computed. It changes no member, so drawing may go on after it and it may be
 * called again.
 */
#include "PdfBuilder.h"

#include <cstdio>
#include <cstring>
#include <fstream>

namespace {

// PDF numbers have no exponent form, hence fixed notation with the idle zeros cut: 12.5000 becomes
// 12.5. The decimal point stops the loop, so 100.0000 becomes 100 and not 1. A tiny negative value
// rounds to -0 and is written as 0.
std::string num(double v) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.4f", v);
    std::string s = buffer;
    while (!s.empty() && s.back() == '0')
        s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
    return s == "-0" ? "0" : s;
}

// Parentheses delimit a PDF string and the backslash escapes, so these three get a backslash: a(b
// becomes (a\(b). Other bytes pass unchanged.
std::string literalString(const std::string& bytes) {
    std::string out = "(";
    for (char ch : bytes) {
        if (ch == '(' || ch == ')' || ch == '\\') out += '\\';
        out += ch;
    }
    return out + ")";
}

// `digits` is the least width, filled with zeros: hex(65, 4) gives 0041. A larger value is not
// cut.
std::string hex(unsigned value, int digits) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%0*X", digits, value);
    return buffer;
}

// A ToUnicode CMap stream object for one-byte codes; characters beyond the BMP as UTF-16 pairs.
std::string toUnicodeStream(const std::vector<std::pair<unsigned char, std::u32string>>& unicode) {
    std::string entries;
    for (const auto& [code, text] : unicode) {
        std::string utf16;
        for (const char32_t u : text) {
            // U+1F600 less 0x10000 is 0xF600: its upper bits, 0x3D, give D83D and its lower ten,
            // 0x200, give DE00.
            if (u > 0xFFFF) {
                utf16 += hex(0xD800 + ((static_cast<unsigned>(u) - 0x10000) >> 10), 4);
                utf16 += hex(0xDC00 + ((static_cast<unsigned>(u) - 0x10000) & 0x3FF), 4);
            } else {
                utf16 += hex(static_cast<unsigned>(u), 4);
            }
        }
        // One code may stand for several characters: code 1 for "fi" gives <01> <00660069>.
        entries += "<" + hex(code, 2) + "> <" + utf16 + ">\n";
    }
    const std::string cmap = "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
                             "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
                             "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
                             "1 begincodespacerange\n<00> <FF>\nendcodespacerange\n" +
                             std::to_string(unicode.size()) + " beginbfchar\n" + entries +
                             "endbfchar\nendcmap\nCMapName currentdict /CMap defineresource pop\nend\nend";
    return "<< /Length " + std::to_string(cmap.size()) + " >>\nstream\n" + cmap + "\nendstream";
}

} // namespace

// The new page becomes the one that later calls draw on; there is no way back to an earlier page.
void PdfBuilder::beginPage(double width, double height) {
    Page page;
    page.width = width;
    page.height = height;
    pages_.push_back(page);
}

// Drawing without a page begins one of the default size. The reference holds only until the next
// beginPage(), which may move the pages in memory.
PdfBuilder::Page& PdfBuilder::current() {
    if (pages_.empty()) beginPage();
    return pages_.back();
}

// The index is both the number in the resource name /F and the font's distance from the first font
// object in build(), so entries must keep their places.
int PdfBuilder::fontIndex(const std::string& baseFont) {
    for (std::size_t i = 0; i < fonts_.size(); ++i)
        if (fonts_[i] == baseFont) return static_cast<int>(i);
    fonts_.push_back(baseFont);
    return static_cast<int>(fonts_.size() - 1);
}

void PdfBuilder::setCropBox(double x0, double y0, double x1, double y1) {
    Page& page = current();
    page.hasCrop = true;
    page.crop[0] = x0;
    page.crop[1] = y0;
    page.crop[2] = x1;
    page.crop[3] = y1;
}

// The angle is not checked here; build() writes it as it stands and leaves out a zero.
void PdfBuilder::setRotation(int degrees) {
    current().rotation = degrees;
}

// Gives the resource name with its slash, ready for an operator string passed to raw(). The page
// lists the font once, however often it is used, so that its resource dictionary has no double
// key.
std::string PdfBuilder::useFont(const std::string& baseFont) {
    Page& page = current();
    const int font = fontIndex(baseFont);
    bool known = false;
    for (const std::string& name : page.fonts)
        known = known || name == baseFont;
    if (!known) page.fonts.push_back(baseFont);
    return "/F" + std::to_string(font);
}

// Font, size, render mode and colour are set each time, so nothing is inherited from earlier text.
// The colour is not restored and stays in force for what follows on the page.
void PdfBuilder::text(double x, double y, const std::string& bytes, const TextStyle& style) {
    const std::string font = useFont(style.font);
    const bool raised = style.rise != 0;
    current().content += "BT " + font + " " + num(style.size) + " Tf " + std::to_string(style.renderMode) +
                         " Tr " + num(style.red) + " " + num(style.green) + " " + num(style.blue) + " rg " +
                         (raised ? num(style.rise) + " Ts " : std::string()) + num(style.a) + " " +
                         num(style.b) + " " + num(style.c) + " " + num(style.d) + " " + num(x) + " " +
                         num(y) + " Tm " + literalString(bytes) + " Tj " + (raised ? "0 Ts " : "") + "ET\n";
}

// Sets the runs one after another in a single text object, each starting where the one before it
// ended. Only the matrix of the first run's style counts. An empty list does nothing and begins no
// page.
void PdfBuilder::textRuns(double x, double y, const std::vector<TextRun>& runs) {
    if (runs.empty()) return;
    const TextStyle& first = runs.front().style;
    std::string content = "BT " + num(first.a) + " " + num(first.b) + " " + num(first.c) + " " +
                          num(first.d) + " " + num(x) + " " + num(y) + " Tm";
    for (const TextRun& run : runs) {
        const TextStyle& style = run.style;
        content += " " + useFont(style.font) + " " + num(style.size) + " Tf " +
                   std::to_string(style.renderMode) + " Tr " + num(style.red) + " " + num(style.green) + " " +
                   num(style.blue) + " rg " + num(style.rise) + " Ts ";
        // TJ subtracts its numbers, in thousandths of the font size, from the position. A room of
        // 5 at size 10 gives -500, which moves the next run 5 units on.
        if (run.room != 0)
            content += "[" + num(-run.room * 1000 / style.size) + " " + literalString(run.bytes) + "] TJ";
        else
            content += literalString(run.bytes) + " Tj";
    }
    // The rise belongs to the graphics state and would outlive the text object.
    current().content += content + " 0 Ts ET\n";
}

// May come before or after the text that uses the font, because build() looks the metrics up. A
// font defined but used on no page is not written.
void PdfBuilder::defineFont(const std::string& baseFont, const FontMetrics& metrics) {
    defined_.emplace_back(baseFont, metrics);
}

// The q and Q around the operators keep the fill colour from reaching later content.
void PdfBuilder::fillRect(double x, double y, double width, double height, double red, double green,
                          double blue) {
    current().content += "q " + num(red) + " " + num(green) + " " + num(blue) + " rg " + num(x) + " " +
                         num(y) + " " + num(width) + " " + num(height) + " re f Q\n";
}

void PdfBuilder::image(double x, double y, double width, double height, const PdfImage& image) {
    // An image fills the unit square, so the matrix scales it to the wanted size and moves it to
    // x, y. The count before the push is the index of the new image, and both the page's list and
    // the /Im name rely on it. The same picture drawn twice is stored twice.
    Page& page = current();
    page.images.push_back(images_.size());
    page.content += "q " + num(width) + " 0 0 " + num(height) + " " + num(x) + " " + num(y) + " cm /Im" +
                    std::to_string(images_.size()) + " Do Q\n";
    images_.push_back(image);
}

void PdfBuilder::raw(const std::string& operators) {
    current().content += operators;
    // The line break keeps the last operator apart from the next one appended.
    if (!operators.empty() && operators.back() != '\n') current().content += '\n';
}

std::string PdfBuilder::build() const {
    // A copy, so that the page added to an empty document does not stay in the builder. A PDF
    // needs at least one page to show.
    std::vector<Page> pages = pages_;
    if (pages.empty()) pages.emplace_back();

    // Object numbers: 1 catalog, 2 page tree, then the fonts, then a page and its content per page.
    const int firstFont = 3;
    // With two fonts and three pages, the fonts are 3 and 4, the pages 5, 7 and 9, their contents
    // 6, 8 and 10, and the descriptors start at 11.
    const int firstPage = firstFont + static_cast<int>(fonts_.size());
    std::vector<std::string> objects;
    objects.push_back("<< /Type /Catalog /Pages 2 0 R " + catalogEntries_ + ">>");
    std::string kids;
    for (std::size_t i = 0; i < pages.size(); ++i)
        kids += std::to_string(firstPage + 2 * static_cast<int>(i)) + " 0 R ";
    objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " >>");
    // Fonts defined by their metrics get a font descriptor each, and a ToUnicode map if they have
    // one, numbered after the pages.
    std::vector<std::string> descriptors;
    int nextDescriptor = firstPage + 2 * static_cast<int>(pages.size());
    for (const std::string& font : fonts_) {
        const FontMetrics* metrics = nullptr;
        // The search does not stop at a match, so the last definition of a name wins.
        for (const auto& [name, defined] : defined_)
            if (name == font) metrics = &defined;
        if (metrics == nullptr) {
            // These two have an encoding of their own, which WinAnsi would override.
            const bool symbolic = font == "Symbol" || font == "ZapfDingbats";
            objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /" + font +
                              (symbolic ? std::string() : std::string(" /Encoding /WinAnsiEncoding")) +
                              " >>");
            continue;
        }
        // One equal width for each code from 32 to 255, matching /FirstChar and /LastChar.
        std::string widths;
        for (int code = 32; code <= 255; ++code)
            widths += std::to_string(metrics->width) + (code < 255 ? " " : "");
        std::string toUnicode;
        // The map comes right after the font's descriptor, which takes nextDescriptor itself. This
        // must be worked out before the counter moves on below.
        if (!metrics->unicode.empty())
            toUnicode = " /ToUnicode " + std::to_string(nextDescriptor + 1) + " 0 R";
        std::string encoding = "/WinAnsiEncoding";
        // Differences replaces single codes of the base encoding: 65 /alpha puts that glyph at
        // code 65.
        if (!metrics->glyphNames.empty()) {
            encoding = "<< /BaseEncoding /WinAnsiEncoding /Differences [";
            for (const auto& [code, name] : metrics->glyphNames)
                encoding += std::to_string(code) + " /" + name + " ";
            encoding += "] >>";
        }
        objects.push_back("<< /Type /Font /Subtype /" + metrics->subtype + " /BaseFont /" + font +
                          " /FirstChar 32 /LastChar 255 /Widths [" + widths + "] /Encoding " + encoding +
                          " /FontDescriptor " + std::to_string(nextDescriptor++) + " 0 R" + toUnicode +
                          " >>");
        const std::string ascent = std::to_string(metrics->ascent);
        const std::string descent = std::to_string(metrics->descent);
        descriptors.push_back(
            "<< /Type /FontDescriptor /FontName /" + font + " /Flags " + std::to_string(metrics->flags) +
            " /FontBBox [0 " + descent + " 1000 " + ascent + "] /ItalicAngle 0 /Ascent " + ascent +
            " /Descent " + descent + " /CapHeight " + ascent + " /StemV 80" +
            (metrics->descriptorEntries.empty() ? std::string() : " " + metrics->descriptorEntries) + " >>");
        // Pushed straight after its descriptor, with the counter moved once more, so that the
        // number promised above comes true.
        if (!metrics->unicode.empty()) {
            descriptors.push_back(toUnicodeStream(metrics->unicode));
            ++nextDescriptor;
        }
    }
    // Images come after the descriptors.
    const int firstImage = nextDescriptor;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        const Page& page = pages[i];
        std::string imageResources;
        for (const std::size_t image : page.images)
            imageResources += "/Im" + std::to_string(image) + " " +
                              std::to_string(firstImage + static_cast<int>(image)) + " 0 R ";
        std::string fontResources;
        for (const std::string& font : page.fonts) {
            int index = 0;
            // The search needs no bound, because useFont() enters a font in fonts_ before it lists
            // it on a page.
            while (fonts_[static_cast<std::size_t>(index)] != font)
                ++index;
            fontResources += "/F" + std::to_string(index) + " " + std::to_string(firstFont + index) + " 0 R ";
        }
        std::string dict =
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + num(page.width) + " " + num(page.height) + "]";
        if (page.hasCrop)
            dict += " /CropBox [" + num(page.crop[0]) + " " + num(page.crop[1]) + " " + num(page.crop[2]) +
                    " " + num(page.crop[3]) + "]";
        if (page.rotation != 0) dict += " /Rotate " + std::to_string(page.rotation);
        // The final numbers of added objects are not known yet, so markers stand in for them until
        // fillReferences runs.
        if (!page.annotations.empty()) {
            dict += " /Annots [";
            for (const int annotation : page.annotations)
                dict += "{object " + std::to_string(annotation) + "} ";
            dict += "]";
        }
        dict += " /Resources << /Font << " + fontResources + ">>" +
                (imageResources.empty() ? std::string() : " /XObject << " + imageResources + ">>") +
                " >> /Contents " + std::to_string(firstPage + 2 * static_cast<int>(i) + 1) + " 0 R >>";
        // The content must follow its page at once, as /Contents names the next number.
        objects.push_back(dict);
        objects.push_back("<< /Length " + std::to_string(page.content.size()) + " >>\nstream\n" +
                          page.content + "\nendstream");
    }
    // Descriptors and then images follow the pages, in the order that firstImage assumes.
    objects.insert(objects.end(), descriptors.begin(), descriptors.end());
    for (const PdfImage& image : images_)
        objects.push_back("<< /Type /XObject /Subtype /Image /Width " + std::to_string(image.width) +
                          " /Height " + std::to_string(image.height) + " /ColorSpace /" +
                          (image.components == 1 ? "DeviceGray" : "DeviceRGB") + " /BitsPerComponent 8" +
                          (image.filter.empty() ? std::string() : " /Filter /" + image.filter) + " /Length " +
                          std::to_string(image.data.size()) + " >>\nstream\n" + image.data + "\nendstream");

    // The added objects, then the information dictionary, last; references to pages and added
    // objects are filled in.
    const int firstAdded = static_cast<int>(objects.size()) + 1;
    objects.insert(objects.end(), objects_.begin(), objects_.end());
    if (!info_.empty()) objects.push_back("<< " + info_ + " >>");
    // Pages count from 1 and added objects from 0: with firstPage 4, {page 2} becomes 4 + 2 * 1 =
    // 6, so "6 0 R", and {object 0} becomes firstAdded. The search goes on behind each reference
    // it has put in. The numbers are not checked against what exists.
    const auto fillReferences = [&](std::string& text) {
        for (const char* marker : {"{page ", "{object "}) {
            for (std::size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at)) {
                const std::size_t end = text.find('}', at);
                const int number = std::stoi(text.substr(at + std::strlen(marker), end - at));
                const int object = marker[1] == 'p' ? firstPage + 2 * (number - 1) : firstAdded + number;
                const std::string reference = std::to_string(object) + " 0 R";
                text.replace(at, end + 1 - at, reference);
                at += reference.size();
            }
        }
    };
    for (std::string& object : objects)
        fillReferences(object);

    // The four bytes above 127 in the second line mark the file as binary for programs that handle
    // it. Offsets are measured from here on, after the references are filled in, since that
    // changes the length of objects.
    std::string out = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(out.size());
        out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const std::size_t xref = out.size();
    // Entry 0 heads the list of free objects, which is why the table and /Size count one more than
    // there are objects.
    out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    // Each entry must be exactly 20 bytes, with the space before the line break, because readers
    // find an entry by its index. The first object starts behind 15 bytes of header: 0000000015.
    for (std::size_t offset : offsets) {
        char entry[32];
        std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
        out += entry;
    }
    // The dictionary was pushed last, so its number is the count of objects.
    const std::string info =
        info_.empty() ? std::string() : " /Info " + std::to_string(objects.size()) + " 0 R";
    out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R" + info +
           " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return out;
}

// The result is for a marker such as {object 0}, not the number in the finished file, which
// depends on how many fonts, pages and images there are in the end.
int PdfBuilder::object(const std::string& body) {
    objects_.push_back(body);
    return static_cast<int>(objects_.size()) - 1;
}

void PdfBuilder::annotation(const std::string& dictionary) {
    current().annotations.push_back(object(dictionary));
}

// Entries add up over several calls, while info() replaces what was set before.
void PdfBuilder::catalogEntries(const std::string& entries) {
    catalogEntries_ += entries + " ";
}

void PdfBuilder::info(const std::string& entries) {
    info_ = entries;
}

// Replaces an existing file. When the path cannot be opened, it returns false without building the
// document.
bool PdfBuilder::save(const std::string& path) const {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file) return false;
    const std::string bytes = build();
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(file);
}

// For a count of zero or less, the result still has one page, without text, because build() adds
// it.
std::string numberedPagesPdf(int pages) {
    PdfBuilder pdf;
    for (int page = 1; page <= pages; ++page) {
        pdf.beginPage(300, 200);
        pdf.text(20, 150, "Page " + std::to_string(page));
    }
    return pdf.build();
}
