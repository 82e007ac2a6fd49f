#pragma once

#include <string>
#include <string_view>

// `text` with "&", "<", ">" and '"' escaped, for HTML text and attribute values of output files that
// show text from the PDF (its title, its outline).
std::string escapeHtml(std::string_view text);
