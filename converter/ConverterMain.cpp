#include "ConverterMain.h"

#include "ByteSink.h"
#include "ConverterOptions.h"
#include "ErrorChannel.h"
#include "NavigationPages.h"
#include "PageHtmlWriter.h"
#include "PdfEngine.h"

#include <atomic>
#include <cstdio>
#include <optional>
#include <string>

namespace {

std::atomic<PageDoneHandler> g_pageDone{nullptr};

std::optional<std::string> password(bool present, const char* value) {
    if (!present) return std::nullopt;
    return std::string(value);
}

// Closes `file`; false when a write to it failed or the close did, as on a full disk.
bool closeWritten(std::FILE* file) {
    const bool writeFailed = std::ferror(file) != 0;
    return std::fclose(file) == 0 && !writeFailed;
}

// Converts pages first..last of the open document into `folder`, then writes the guide.
int convertPages(PdfDocument& document, const ConverterOptions& options, const std::string& folder, int first,
                 int last) {
    PageHtmlWriter writer(static_cast<double>(options.resolution));
    if (!writer.ok()) return kConverterBadArguments;
    writer.setEmitInvisibleText(!options.skipInvisible);
    writer.beginDocument(document);

    for (int page = first; page <= last; ++page) {
        const std::string number = std::to_string(page);
        const std::string htmlPath = folder + "/page" + number + ".html";
        const std::string pngPath = folder + "/page" + number + ".png";
        const std::string imageUrl = "page" + number + ".png";

        std::FILE* html = std::fopen(htmlPath.c_str(), "wb");
        if (html == nullptr) {
            reportError(ErrorCategory::IO, "Couldn't open HTML file '" + htmlPath + "'");
            return kConverterBadArguments;
        }
        std::FILE* png = std::fopen(pngPath.c_str(), "wb");
        if (png == nullptr) {
            reportError(ErrorCategory::IO, "Couldn't open PNG file '" + pngPath + "'");
            std::fclose(html);
            return kConverterBadArguments;
        }
        const int written = writer.writePage(page, imageUrl.c_str(), writeToFile, html, writeToFile, png);
        const bool htmlWhole = closeWritten(html);
        const bool pngWhole = closeWritten(png);
        // A page whose files did not reach the disk whole has failed, whatever the writer returned.
        if (written == 0 && !pngWhole) reportError(ErrorCategory::IO, "Couldn't write PNG file '" + pngPath + "'");
        if (written == 0 && !htmlWhole) reportError(ErrorCategory::IO, "Couldn't write HTML file '" + htmlPath + "'");
        if (written != 0 || !htmlWhole || !pngWhole) {
            reportError(ErrorCategory::IO, "Error converting page " + number);
            return kConverterPageFailed;
        }
        if (const PageDoneHandler pageDone = g_pageDone.load()) pageDone(page);
    }
    return writeGuide(folder, first, last) ? kConverterOk : kConverterPageFailed;
}

} // namespace

void setPageDoneHandler(PageDoneHandler handler) {
    g_pageDone.store(handler);
}

int converterMain(int argc, char* argv[]) {
    ConverterOptions options;
    if (!parseConverterArgs(argc, argv, options)) return kConverterBadArguments;
    if (argc < 3) return kConverterBadArguments;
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
    return convertPages(document, options, folder, first, last);
}
