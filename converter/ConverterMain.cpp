#include "ConverterMain.h"

#include "ConverterOptions.h"
#include "ErrorChannel.h"
#include "Navigation.h"
#include "NavigationPages.h"
#include "PageImage.h"
#include "PagePipeline.h"
#include "PdfEngine.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>

namespace {

std::atomic<PageDoneHandler> g_pageDone{nullptr};
std::atomic<PageRangeHandler> g_pageRange{nullptr};
std::atomic<OpenFailureHandler> g_openFailure{nullptr};
std::atomic<DocumentTitleHandler> g_documentTitle{nullptr};

std::optional<std::string> password(bool present, const char* value) {
    if (!present) return std::nullopt;
    return std::string(value);
}

struct Passwords {
    std::optional<std::string> owner;
    std::optional<std::string> user;
    bool operator==(const Passwords&) const = default;
};

// The passwords with each non-ASCII one in its Latin-1 form, where it has one.
Passwords latin1Forms(const Passwords& passwords) {
    const auto form = [](const std::optional<std::string>& password) -> std::optional<std::string> {
        if (!password) return std::nullopt;
        return latin1Password(*password).value_or(*password);
    };
    return {form(passwords.owner), form(passwords.user)};
}

// Opens the document with `passwords` as given. The older security handlers take PDFDocEncoding,
// which a typed non-ASCII password (UTF-8) never matches: when the engine refuses the passwords and
// they have Latin-1 forms, the document is opened again with those, and the first attempt's
// messages are dropped. `passwords` become the ones that opened it, for the drawing threads' copies.
std::unique_ptr<PdfDocument> openDocument(const std::string& path, Passwords& passwords) {
    const Passwords latin1 = latin1Forms(passwords);
    if (latin1 == passwords) return std::make_unique<PdfDocument>(path, passwords.owner, passwords.user);
    std::string firstMessages;
    holdMessages(&firstMessages);
    auto document = std::make_unique<PdfDocument>(path, passwords.owner, passwords.user);
    holdMessages(nullptr);
    if (!document->passwordRefused()) {
        printHeldMessages(firstMessages);
        return document;
    }
    passwords = latin1;
    document.reset();
    return std::make_unique<PdfDocument>(path, passwords.owner, passwords.user);
}

// A regular file as it stands on the disk, to tell whether a path still names the same one.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};

    static std::optional<FileIdentity> of(const std::string& path) {
        struct stat status {};
        if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
        return FileIdentity{status.st_dev, status.st_ino, status.st_size, status.st_mtim};
    }

    bool operator==(const FileIdentity& other) const {
        return device == other.device && inode == other.inode && size == other.size &&
               modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec;
    }
};

// Converts pages first..last of the open document into `folder`, then writes the guide. Further
// drawing threads open the same file again, as long as it is a regular file and still the one that
// was opened, with the same page count.
int convertPages(PdfDocument& document, const ConverterOptions& options, const Passwords& passwords,
                 const std::string& pdfPath, const OutputFolder& folder, int first, int last) {
    const std::optional<FileIdentity> opened = FileIdentity::of(pdfPath);
    const int pageCount = document.pageCount();
    const DocumentCopier copyDocument = [&]() -> std::unique_ptr<PdfDocument> {
        if (!opened || FileIdentity::of(pdfPath) != opened) return nullptr;
        auto copy = std::make_unique<PdfDocument>(pdfPath, passwords.owner, passwords.user);
        if (!copy->ok() || copy->pageCount() != pageCount || FileIdentity::of(pdfPath) != opened)
            return nullptr;
        return copy;
    };
    // Faithful pages lead around the document as the PDF does: its links, outline and title, read
    // once here for every page thread.
    DocumentNavigation navigation;
    if (options.faithful) {
        navigation = readNavigation(document, first, last);
        if (const DocumentTitleHandler titleKnown = g_documentTitle.load();
            titleKnown && !navigation.title.empty())
            titleKnown(navigation.title.c_str());
    }
    PageWriterOptions writerOptions{static_cast<double>(options.resolution), !options.skipInvisible,
                                    options.faithful};
    // Their text is shown in the document's own fonts, made into web fonts once the pages are written.
    WebFontCatalog webFonts;
    if (options.faithful) {
        writerOptions.navigation = &navigation;
        writerOptions.webFonts = &webFonts;
    }
    const int written = writePages(document, writerOptions, copyDocument, folder, first, last,
                                   pageThreadsSetting(), g_pageDone.load());
    if (written != kConverterOk) return written;
    if (options.faithful) webFonts.write(folder, fontBuilderPath());
    const bool guideWritten = options.faithful ? writeFaithfulGuide(folder, first, last, navigation)
                                               : writeGuide(folder, first, last);
    return guideWritten ? kConverterOk : kConverterPageFailed;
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

void setOpenFailureHandler(OpenFailureHandler handler) {
    g_openFailure.store(handler);
}

void setDocumentTitleHandler(DocumentTitleHandler handler) {
    g_documentTitle.store(handler);
}

int converterMain(int argc, char* argv[], int outputFolderFd) {
    ConverterOptions options;
    if (!parseConverterArgs(argc, argv, options)) return kConverterBadArguments;
    if (argc < 3) return kConverterBadArguments;
    if (!checkConverterOptions(options)) return kConverterBadArguments;
    const std::string pdfPath = argv[1];
    // Opened before the document, so that what is written goes where the folder was when the
    // conversion began.
    const OutputFolder folder = outputFolderFd >= 0
                                    ? OutputFolder(::fcntl(outputFolderFd, F_DUPFD_CLOEXEC, 0), argv[2])
                                    : OutputFolder::open(argv[2]);

    // Declaration order is release order in reverse: the document goes before the configuration.
    const EngineConfig config(options.configFile, options.quiet);
    Passwords passwords{password(options.hasOwnerPassword(), options.ownerPassword),
                        password(options.hasUserPassword(), options.userPassword)};
    const std::unique_ptr<PdfDocument> opened = openDocument(pdfPath, passwords);
    PdfDocument& document = *opened;
    if (!document.ok()) {
        if (const OpenFailureHandler failed = g_openFailure.load()) failed(document.openFailure());
        return kConverterOpenFailed;
    }
    if (!document.copyPermitted()) {
        reportError(ErrorCategory::PermissionDenied, "Copying of text from this document is not allowed.");
        return kConverterCopyDenied;
    }

    const int pageCount = document.pageCount();
    const int first = options.firstPage < 1 ? 1 : options.firstPage;
    const int last = options.lastPage < 1 || options.lastPage > pageCount ? pageCount : options.lastPage;
    if (const PageRangeHandler rangeKnown = g_pageRange.load()) rangeKnown(pageCount, first, last);
    return convertPages(document, options, passwords, pdfPath, folder, first, last);
}
