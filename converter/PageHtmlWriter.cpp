#include "PageHtmlWriter.h"

#include "ErrorChannel.h"
#include "FaithfulMarkup.h"
#include "PageMarkup.h"

#include <cstdio>
#include <string>

namespace {

// A resolution to two decimals, without trailing zeros: "600", "203.01".
std::string dpiText(double dpi) {
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, "%.2f", dpi);
    std::string text = buffer;
    if (text.find('.') != std::string::npos) {
        text.erase(text.find_last_not_of('0') + 1);
        if (text.back() == '.') text.pop_back();
    }
    return text;
}

// Tells when the pixel budget made the page's image smaller than asked.
void noteResolution(int page, double asked, double used) {
    if (!(used < asked)) return;
    reportError(ErrorCategory::Warning,
                "Page " + std::to_string(page) + " is drawn at " + dpiText(used) + " DPI instead of " +
                    dpiText(asked) + ": a larger image would exceed " +
                    std::to_string(PageRasterizer::kPixelBudget / 1'000'000) + " million pixels");
}

} // namespace

PageHtmlWriter::PageHtmlWriter(double resolution) : resolution_(resolution) {
    // The text device is made afresh for every page and always works without an output file, so
    // nothing can fail here.
}

PageHtmlWriter::~PageHtmlWriter() = default;

void PageHtmlWriter::setFaithful(bool faithful) {
    faithful_ = faithful;
    rasterizer_.setDrawText(faithful);
}

void PageHtmlWriter::beginDocument(PdfDocument& document) {
    document_ = &document;
    rasterizer_.beginDocument(document);
}

int PageHtmlWriter::writePage(int page, const char* imageUrl, ByteSink htmlSink, void* htmlStream,
                              ByteSink pngSink, void* pngStream) {
    constexpr int kImageFailed = 10;
    if (document_ == nullptr) return kImageFailed;
    readLayoutFirst(page);
    const double used = rasterizer_.render(page, resolution_, raster_);
    if (used <= 0) return kImageFailed;
    noteResolution(page, resolution_, used);
    if (!encodePng(raster_, pngSink, pngStream)) return kImageFailed;
    writeHtml(page, imageUrl, htmlSink, htmlStream);
    return 0;
}

bool PageHtmlWriter::drawBackground(int page) {
    if (document_ == nullptr) return false;
    readLayoutFirst(page);
    const double used = rasterizer_.draw(page, resolution_);
    if (used <= 0) return false;
    noteResolution(page, resolution_, used);
    return true;
}

void PageHtmlWriter::readLayoutFirst(int page) {
    layout_.reset();
    rasterizer_.setShownGlyphs(nullptr);
    if (!faithful_ || webFonts_ == nullptr) return;
    layout_ = readTextLayout(*document_, page, webFonts_);
    layoutPage_ = page;
    rasterizer_.setShownGlyphs(&layout_->shownGlyphs);
}

void PageHtmlWriter::writeHtml(int page, const char* imageUrl, ByteSink htmlSink, void* htmlStream) {
    if (document_ == nullptr) return;
    // The image element shows the page as the raster and the text layout see it: a page turned by a
    // quarter or three quarters of a turn is as wide as its crop box is tall.
    const bool turned = document_->rotation(page) == 90 || document_->rotation(page) == 270;
    const double cropWidth = turned ? document_->cropHeight(page) : document_->cropWidth(page);
    const double cropHeight = turned ? document_->cropWidth(page) : document_->cropHeight(page);
    const PageLayout layout =
        layout_ && layoutPage_ == page ? std::move(*layout_) : readTextLayout(*document_, page);
    layout_.reset();
    rasterizer_.setShownGlyphs(nullptr);
    if (faithful_) {
        writeFaithfulPageMarkup(layout, cropWidth, cropHeight, page, imageUrl != nullptr ? imageUrl : "",
                                emitInvisible_, navigation_, htmlSink, htmlStream);
        return;
    }
    writePageMarkup(layout, cropWidth, cropHeight, imageUrl != nullptr ? imageUrl : "", emitInvisible_,
                    htmlSink, htmlStream);
}
