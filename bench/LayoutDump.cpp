// lumarch_layout_dump PDF [FIRST [LAST]]: the engine's text layout of the pages, as the page writers
// read it, for the page look measurement (faithful_look.py). Per page a line "page P WIDTH HEIGHT"
// (the crop box as shown, in points), then per line "line ROTATION BASELINE" and per word of the line
// "word XMIN YMIN XMAX YMAX BASELINE SPACEAFTER INVISIBLE TEXT", TEXT as the page HTML writes it
// (escaped), fields separated by tabs.
#include "PageMarkup.h"
#include "PdfEngine.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char* argv[]) {
    if (argc < 2) {
        std::fputs("Usage: lumarch_layout_dump PDF [FIRST [LAST]]\n", stderr);
        return 2;
    }
    const EngineConfig config(std::string(), true);
    PdfDocument document(argv[1]);
    if (!document.ok()) return 1;
    const int first = argc > 2 ? std::atoi(argv[2]) : 1;
    const int last = argc > 3 ? std::atoi(argv[3]) : document.pageCount();
    for (int page = first; page <= last && page <= document.pageCount(); ++page) {
        const bool turned = document.rotation(page) == 90 || document.rotation(page) == 270;
        std::printf("page\t%d\t%.3f\t%.3f\n", page,
                    turned ? document.cropHeight(page) : document.cropWidth(page),
                    turned ? document.cropWidth(page) : document.cropHeight(page));
        const PageLayout layout = readTextLayout(document, page);
        for (const LayoutColumn& column : layout.columns)
            for (const LayoutParagraph& paragraph : column.paragraphs)
                for (const LayoutLine& line : paragraph.lines) {
                    std::printf("line\t%d\t%.3f\n", line.rotation, line.baseline);
                    for (const LayoutWord& word : line.words) {
                        std::string text;
                        for (const std::uint32_t u : word.chars)
                            appendHtmlChar(text, u);
                        std::printf("word\t%.3f\t%.3f\t%.3f\t%.3f\t%.3f\t%d\t%d\t%s\n", word.xMin, word.yMin,
                                    word.xMax, word.yMax, word.baseline, word.spaceAfter ? 1 : 0,
                                    word.invisible ? 1 : 0, text.c_str());
                    }
                }
    }
    return 0;
}
