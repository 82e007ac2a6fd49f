/*
 * Writes guide.html, the page of links that loads converted pages into the frame "contents". Both
 * writeGuide overloads and writeFaithfulGuide end in writeGuideFile, which puts the file together
 * in a fixed order: head, outline, page links. The plain guide passes an empty head and outline,
 * while the faithful one builds both as strings before the file is created. No state is kept
 * between calls.
 */
#include "NavigationPages.h"

#include "ErrorChannel.h"
#include "HtmlText.h"
#include "OutputText.h"

#include <string_view>

using namespace std::string_view_literals;

bool writeGuide(const std::string& outputFolder, int firstPage, int lastPage) {
    return writeGuide(OutputFolder::open(outputFolder), firstPage, lastPage);
}

namespace {

// Writes the guide: `head` after "<html>\r\n", then the body, which starts with `outline`, then one
// link per page.
bool writeGuideFile(const OutputFolder& outputFolder, int firstPage, int lastPage, std::string_view head,
                    std::string_view outline) {
    // Used in the error messages alone; the file itself is created by name relative to the open
    // folder.
    const std::string path = outputFolder.path() + "/guide.html";
    std::FILE* file = outputFolder.createFile("guide.html");
    if (file == nullptr) {
        reportError(ErrorCategory::IO, "Couldn't open HTML file '" + path + "'");
        return false;
    }
    writeText(file, "<html>\r\n"sv);
    writeText(file, head);
    writeText(file, "<body>\r\n"sv);
    writeText(file, outline);
    for (int page = firstPage; page <= lastPage; ++page) {
        const std::string number = std::to_string(page);
        writeText(file,
                  "<a href=\"page" + number + ".html\" target=\"contents\">page " + number + "</a><br>\r\n");
        if (page == lastPage) break; // lastPage may be the largest int
    }
    writeText(file, "</body>\r\n"sv);
    writeText(file, "</html>\r\n"sv);
    // The results of the writes above aren't looked at, so this is the one place where a failed
    // write turns into an error message and a false return.
    if (!closeWritten(file)) {
        reportError(ErrorCategory::IO, "Couldn't write HTML file '" + path + "'");
        return false;
    }
    return true;
}

} // namespace

bool writeGuide(const OutputFolder& outputFolder, int firstPage, int lastPage) {
    return writeGuideFile(outputFolder, firstPage, lastPage, {}, {});
}

// `depth` counts the lists open inside the outermost one and never exceeds the entry's depth when
// its turn starts. Depths 0, 1, 0 give: the first item stays open, a list opens in it for the
// second, "</ul></li>" then closes that list and the first item, and the third follows as its
// sibling.
std::string outlineMarkup(const DocumentNavigation& navigation) {
    const std::vector<OutlineEntry>& entries = navigation.outline.entries;
    if (entries.empty()) return {};
    std::string out = "<nav aria-label=\"Outline\">\r\n<ul>\r\n";
    int depth = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const OutlineEntry& entry = entries[i];
        // Entries come depth first: a deeper one opens a list inside the entry before it.
        for (; depth < entry.depth; ++depth)
            out += "\r\n<ul>\r\n"sv;
        out += "<li>"sv;
        // An empty title would leave a link with nothing to click.
        const std::string title = entry.title.empty() ? std::string("(untitled)") : escapeHtml(entry.title);
        const std::string href = targetHref(entry.target, navigation.first, navigation.last);
        if (href.empty()) {
            out += title;
        } else {
            out += "<a href=\""sv;
            out += escapeHtml(href);
            out += entry.target.kind == LinkTarget::Kind::Address
                       ? "\" target=\"_blank\" rel=\"noopener noreferrer\">"sv
                       : "\" target=\"contents\">"sv;
            out += title;
            out += "</a>"sv;
        }
        // After the last entry the next depth counts as 0, so the loop below closes every list
        // still open but the outermost.
        const int next = i + 1 < entries.size() ? entries[i + 1].depth : 0;
        if (next > entry.depth) continue; // its kids follow inside it
        out += "</li>\r\n"sv;
        for (; depth > next; --depth)
            out += "</ul></li>\r\n"sv;
    }
    out += "</ul>\r\n"sv;
    if (navigation.outline.cut)
        out += "<p>The outline is cut here: it has more than " + std::to_string(kMaxOutlineEntries) +
               " entries or more than " + std::to_string(kMaxOutlineDepth) + " levels.</p>\r\n";
    out += "</nav>\r\n"sv;
    return out;
}

bool writeFaithfulGuide(const OutputFolder& outputFolder, int firstPage, int lastPage,
                        const DocumentNavigation& navigation) {
    // The charset comes before the title, which may hold non-ASCII text.
    std::string head = "<head>\r\n<meta charset=\"UTF-8\">\r\n";
    if (!navigation.title.empty()) head += "<title>" + escapeHtml(navigation.title) + "</title>\r\n";
    head += "<style>\r\nnav { font-size:0.9em; }\r\nnav ul { margin:0 0 0.6em; padding-left:1em; }\r\n"
            "nav li { margin:0.2em 0; }\r\n</style>\r\n</head>\r\n";
    return writeGuideFile(outputFolder, firstPage, lastPage, head, outlineMarkup(navigation));
}
