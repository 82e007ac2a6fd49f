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

    const double cropWidth = document_->cropWidth(page);
    const double cropHeight = document_->cropHeight(page);
    const PageLayout layout = readTextLayout(*document_, page);
    writePageMarkup(layout, cropWidth, cropHeight, imageUrl != nullptr ? imageUrl : "", emitInvisible_,
                    htmlSink, htmlStream);
    return 0;
}
