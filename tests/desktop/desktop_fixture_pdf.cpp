// desktop_fixture_pdf OUT.pdf [PAGES]: a small PDF of text pages for the tests that drive the real
// program in a window system.

#include "PdfBuilder.h"

#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const int pages = argc > 2 ? std::atoi(argv[2]) : 1;
    PdfBuilder pdf;
    for (int page = 1; page <= pages; ++page) {
        pdf.beginPage(612, 792);
        for (int line = 0; line < 40; ++line)
            pdf.text(50, 740 - 17 * line,
                     "Page " + std::to_string(page) + ", line " + std::to_string(line + 1));
    }
    pdf.save(argv[1]);
    return 0;
}
