// corvaset-cli PDF FOLDER [options]: converts one PDF into FOLDER (created when missing), then writes
// the folder's index.html, and exits with the converter's result code. corvaset-cli --help and
// corvaset-cli --version print the usage and the version.

#include "ConverterMain.h"
#include "ConverterOptions.h"
#include "ErrorChannel.h"
#include "HtmlText.h"
#include "IndexPage.h"
#include "ProductIdentity.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace {

// The usage text: what the program does, the option table's lines, the exit codes.
std::string usage() {
    return "Usage: corvaset-cli PDF FOLDER [options]\n"
           "Converts PDF into FOLDER (created when missing): page<N>.png, page<N>.html, guide.html, "
           "index.html.\n" +
           converterOptionsUsage() +
           "Exit codes: 0 converted, 1 cannot open the PDF, 2 a page or the guide failed,\n"
           "            3 copying of text not permitted, 99 bad arguments or an output file cannot be "
           "created.\n"
           "corvaset-cli --help prints this text, corvaset-cli --version the version.\n";
}

// The PDF's own title, when the converter tells it (faithful pages).
std::string documentTitle;

void keepTitle(const char* title) {
    documentTitle = title;
}

} // namespace

int main(int argc, char* argv[]) {
    // The GNU forms, as the first argument (later, "--help" may be a password): the usage or the
    // version on standard output, and success. The converter's own -h, -help and -? print the usage
    // as an error, like any vector without the two paths.
    if (argc >= 2 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs(usage().c_str(), stdout);
        return std::fflush(stdout) == 0 ? 0 : kConverterBadArguments;
    }
    if (argc >= 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("%s (%s) %s\n", Product::kCliProgram, Product::kName, Product::kVersion);
        return std::fflush(stdout) == 0 ? 0 : kConverterBadArguments;
    }
    // The entry rearranges the vector it is given, so the paths are read from a parsed copy.
    std::vector<char*> parsed(argv, argv + argc + 1);
    int parsedCount = argc;
    ConverterOptions options;
    if (!parseConverterArgs(parsedCount, parsed.data(), options) || parsedCount < 3) {
        // "-q" means no messages at all, also when the rest of the vector is unusable.
        if (!options.quiet) std::fputs(usage().c_str(), stderr);
        return kConverterBadArguments;
    }
    if (!checkConverterOptions(options)) return kConverterBadArguments;
    const std::string pdfPath = parsed[1];
    const std::string folder = parsed[2];

    // A folder that cannot be made shows up as the entry's failure to create the first page file.
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);

    // Opened once: the pages, the guide and the entry page all go into the folder made here.
    const OutputFolder output = OutputFolder::open(folder);
    setDocumentTitleHandler(keepTitle);
    const int result = converterMain(argc, argv, output.fd());

    // The right frame shows the first page converted, which is never below page 1. Faithful pages
    // name it by the PDF's own title when it has one.
    const int firstPage = options.firstPage < 1 ? 1 : options.firstPage;
    const std::string title = documentTitle.empty() ? indexTitleOf(pdfPath) : escapeHtml(documentTitle);
    const bool indexWritten = writeIndexPage(output.createFile("index.html"), title, firstPage,
                                             options.faithful ? kFaithfulGuideWidth : 100);
    if (!indexWritten) {
        setErrorQuiet(options.quiet);
        reportError(ErrorCategory::IO, "Couldn't open HTML file '" + folder + "/index.html'");
        if (result == kConverterOk) return kConverterBadArguments;
    }
    return result;
}
