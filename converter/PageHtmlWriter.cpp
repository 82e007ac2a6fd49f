#include "PageHtmlWriter.h"

#include "PageMarkup.h"

PageHtmlWriter::PageHtmlWriter(double resolution) : resolution_(resolution) {
    // The text device is made afresh for every page and always works without an output file, so
    // nothing can fail here.
}

PageHtmlWriter::~PageHtmlWriter() = default;

void PageHtmlWriter::beginDocument(PdfDocument& document) {
    document_ = &document;
    rasterizer_.beginDocument(document);
}

int PageHtmlWriter::writePage(int page, const char* imageUrl, ByteSink htmlSink, void* htmlStream,
                              ByteSink pngSink, void* pngStream) {
    constexpr int kImageFailed = 10;
    if (document_ == nullptr || rasterizer_.render(page, resolution_, raster_) <= 0) return kImageFailed;
    if (!encodePng(raster_, pngSink, pngStream)) return kImageFailed;
    writeHtml(page, imageUrl, htmlSink, htmlStream);
    return 0;
}

bool PageHtmlWriter::drawBackground(int page) {
    return document_ != nullptr && rasterizer_.draw(page, resolution_) > 0;
}

void PageHtmlWriter::writeHtml(int page, const char* imageUrl, ByteSink htmlSink, void* htmlStream) {
    if (document_ == nullptr) return;
    // The image element shows the page as the raster and the text layout see it: a page turned by a
    // quarter or three quarters of a turn is as wide as its crop box is tall.
    const bool turned = document_->rotation(page) == 90 || document_->rotation(page) == 270;
    const double cropWidth = turned ? document_->cropHeight(page) : document_->cropWidth(page);
    const double cropHeight = turned ? document_->cropWidth(page) : document_->cropHeight(page);
    const PageLayout layout = readTextLayout(*document_, page);
    writePageMarkup(layout, cropWidth, cropHeight, imageUrl != nullptr ? imageUrl : "", emitInvisible_,
                    htmlSink, htmlStream);
}
