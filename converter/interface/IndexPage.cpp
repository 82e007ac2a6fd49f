/*
 * Builds the frameset page as a straight run of writes whose single results are not looked at: a
 * failure stays in the stream's error flag until closeWritten turns it into the return value. The
 * overload taking a path opens the folder and hands over to the one taking an open folder, which
 * creates the file, derives the title from the PDF's path and leaves closing the stream to
 * writeIndexPage.
 */
#include "IndexPage.h"

#include "OutputText.h"
#include "ProductIdentity.h"

#include <string_view>

using namespace std::string_view_literals;

bool writeIndexPage(std::FILE* file, const std::string& title, int firstPageNumber, int guideWidth) {
    if (file == nullptr) return false;
    writeText(file, "<html>\r\n"sv);
    writeText(file, "<head>\r\n"sv);
    writeText(file, "<title>"sv);
    writeText(file, title);
    writeText(file, "</title>\r\n"sv);
    writeText(file, "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\">\r\n"sv);
    writeText(file, "<meta name=\"generator\" content=\""sv);
    writeText(file, Product::kName);
    writeText(file, "\">\r\n"sv);
    writeText(file, "<meta name=\"author\" content=\""sv);
    writeText(file, Product::kMaker);
    writeText(file, "\">\r\n"sv);
    writeText(file, "</head>\r\n"sv);
    writeText(file, "<frameset cols=\"" + std::to_string(guideWidth) + ",*\">\r\n");
    writeText(file, "<frame name=\"links\" src=\"guide.html\">\r\n"sv);
    writeText(file, "<frame name=\"contents\" src=\"page" + std::to_string(firstPageNumber) + ".html\">\r\n");
    writeText(file, "</frameset><noframes></noframes>\r\n"sv);
    writeText(file, "</html>\r\n"sv);
    return closeWritten(file);
}

bool writeIndexFile(const std::string& outputFolder, const std::string& pdfPath, int firstPage) {
    // The temporary folder lives until the call returns, so its descriptor stays open while the
    // file is created.
    return writeIndexFile(OutputFolder::open(outputFolder), pdfPath, firstPage);
}

bool writeIndexFile(const OutputFolder& outputFolder, const std::string& pdfPath, int firstPage) {
    std::FILE* file = outputFolder.createFile("index.html");
    if (file == nullptr) return false;

    return writeIndexPage(file, indexTitleOf(pdfPath), firstPage);
}

std::string indexTitleOf(const std::string& pdfPath) {
    const std::size_t slash = pdfPath.rfind('/');
    std::string title = slash == std::string::npos ? pdfPath : pdfPath.substr(slash + 1);
    // Searched after the folder is cut off, so a dot in a folder name does not count; "a.tar.gz"
    // gives "a.tar", ".pdf" an empty title.
    const std::size_t dot = title.rfind('.');
    if (dot != std::string::npos) title.erase(dot);
    return title;
}
