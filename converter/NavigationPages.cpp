#include "NavigationPages.h"

#include "ErrorChannel.h"
#include "OutputText.h"

#include <string_view>

using namespace std::string_view_literals;

bool writeGuide(const std::string& outputFolder, int firstPage, int lastPage) {
    return writeGuide(OutputFolder::open(outputFolder), firstPage, lastPage);
}

bool writeGuide(const OutputFolder& outputFolder, int firstPage, int lastPage) {
    const std::string path = outputFolder.path() + "/guide.html";
    std::FILE* file = outputFolder.createFile("guide.html");
    if (file == nullptr) {
        reportError(ErrorCategory::IO, "Couldn't open HTML file '" + path + "'");
        return false;
    }
    writeText(file, "<html>\r\n"sv);
    writeText(file, "<body>\r\n"sv);
    for (int page = firstPage; page <= lastPage; ++page) {
        const std::string number = std::to_string(page);
        writeText(file,
                  "<a href=\"page" + number + ".html\" target=\"contents\">page " + number + "</a><br>\r\n");
        if (page == lastPage) break; // lastPage may be the largest int
    }
    writeText(file, "</body>\r\n"sv);
    writeText(file, "</html>\r\n"sv);
    if (!closeWritten(file)) {
        reportError(ErrorCategory::IO, "Couldn't write HTML file '" + path + "'");
        return false;
    }
    return true;
}
