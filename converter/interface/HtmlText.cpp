/*
 * Copies the text byte by byte, putting entities for four ASCII characters; the bytes of
 * multi-byte UTF-8 characters never equal these, so they pass through unchanged.
 */
#include "HtmlText.h"

using namespace std::string_view_literals;

std::string escapeHtml(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '&':
            out += "&amp;"sv;
            break;
        case '<':
            out += "&lt;"sv;
            break;
        case '>':
            out += "&gt;"sv;
            break;
        case '"':
            out += "&quot;"sv;
            break;
        default:
            out += c;
            break;
        }
    }
    return out;
}
