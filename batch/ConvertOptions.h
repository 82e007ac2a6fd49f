#pragma once

#include <string>

// The conversion options shared by the file list page, the run and the options dialog.
struct ConvertOptions {
    int from = 1;      // first page of the range
    int to = 10;       // last page of the range
    int dpi = 150;     // resolution of the page images, 72..600 once read from the settings
    std::string user;  // PDF user password, plain, at most 255 bytes
    std::string owner; // PDF owner password, plain, at most 255 bytes
    int range = 0;     // 1 = convert only the pages from..to; any other value = all pages
};
