#include "ConverterMain.h"

#include "ConverterOptions.h"
#include "ErrorChannel.h"
#include "NavigationPages.h"
#include "PageHtmlWriter.h"
#include "PageImage.h"
#include "PagePipeline.h"
#include "PdfEngine.h"

#include <atomic>
#include <optional>
#include <string>

namespace {

std::atomic<PageDoneHandler> g_pageDone{nullptr};
std::atomic<PageRangeHandler> g_pageRange{nullptr};

std::optional<std::string> password(bool present, const char* value) {
    if (!present) return std::nullopt;
    return std::string(value);
}

// Converts pages first..last of the open document into `folder`, then writes the guide.
int convertPages(PdfDocument& document, const ConverterOptions& options, const std::string& folder, int first,
                 int last) {
    PageHtmlWriter writer(static_cast<double>(options.resolution));
    writer.setEmitInvisibleText(!options.skipInvisible);
    writer.beginDocument(document);

    const int written = writePages(writer, folder, first, last, encoderThreadsSetting(), g_pageDone.load());
    if (written != kConverterOk) return written;
    return writeGuide(folder, first, last) ? kConverterOk : kConverterPageFailed;
}

} // namespace

void prepareConverter() {
    preparePngEncoder();
}

void setPageDoneHandler(PageDoneHandler handler) {
    g_pageDone.store(handler);
}

void setPageRangeHandler(PageRangeHandler handler) {
    g_pageRange.store(handler);
}

int converterMain(int argc, char* argv[]) {
    ConverterOptions options;
    if (!parseConverterArgs(argc, argv, options)) return kConverterBadArguments;
    if (argc < 3) return kConverterBadArguments;
    if (!checkConverterOptions(options)) return kConverterBadArguments;
    const std::string pdfPath = argv[1];
    const std::string folder = argv[2];

    // Declaration order is release order in reverse: the document goes before the configuration.
    const EngineConfig config(options.configFile, options.quiet);
    PdfDocument document(pdfPath, password(options.hasOwnerPassword(), options.ownerPassword),
                         password(options.hasUserPassword(), options.userPassword));
    if (!document.ok()) return kConverterOpenFailed;
    if (!document.copyPermitted()) {
        reportError(ErrorCategory::PermissionDenied, "Copying of text from this document is not allowed.");
        return kConverterCopyDenied;
    }

    const int pageCount = document.pageCount();
    const int first = options.firstPage < 1 ? 1 : options.firstPage;
    const int last = options.lastPage < 1 || options.lastPage > pageCount ? pageCount : options.lastPage;
    if (const PageRangeHandler rangeKnown = g_pageRange.load()) rangeKnown(pageCount, first, last);
    return convertPages(document, options, folder, first, last);
}
