#pragma once

#include <cstdio>
#include <string_view>

// Writing the text of an output file (a page, the guide, the entry page) through a C stream.

// Writes `text` as it is; a failed write shows in the stream's error flag, which closeWritten reads.
inline void writeText(std::FILE* file, std::string_view text) {
    if (text.empty()) return; // an empty view may have no data at all, which fwrite must not be given
    std::fwrite(text.data(), 1, text.size(), file);
}

// Closes `file`; false when a write to it failed or the close did, as on a full disk.
inline bool closeWritten(std::FILE* file) {
    const bool writeFailed = std::ferror(file) != 0;
    return std::fclose(file) == 0 && !writeFailed;
}
