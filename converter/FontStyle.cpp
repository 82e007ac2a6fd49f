#include "FontStyle.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <string_view>

namespace {

constexpr int fixedPitchFlag = 1;
constexpr int serifFlag = 2;
constexpr int italicFlag = 64;
constexpr int forceBoldFlag = 262144;

struct StyleSuffix {
    std::string_view suffix;
    bool bold;
    bool italic;
};

// Searched in this order: longer suffixes that end in a shorter one come first.
constexpr std::array<StyleSuffix, 13> styleSuffixes{{
    {"Roman", false, false},
    {"Regular", false, false},
    {"Condensed", false, false},
    {"CondensedBold", true, false},
    {"CondensedLight", false, false},
    {"SemiBold", true, false},
    {"BoldItalic", true, true},
    {"Bold_Italic", true, true},
    {"BoldOblique", true, true},
    {"Bold_Oblique", true, true},
    {"Bold", true, false},
    {"Italic", false, true},
    {"Oblique", false, true},
}};

struct Family {
    std::string_view name;
    bool fixedPitch;
    bool serif;
};

constexpr std::array<Family, 11> families{{
    {"Arial", false, false},
    {"Courier", true, false},
    {"Futura", false, false},
    {"Helvetica", false, false},
    {"Minion", false, true},
    {"NewCenturySchlbk", false, true},
    {"Times", false, true},
    {"TimesNew", false, true},
    {"Times_New", false, true},
    {"Verdana", false, false},
    {"LucidaSans", false, false},
}};

// Advance of "m" in em units for each kind of substitute: index 8 for fixed pitch, else 4 for serif,
// else 0; plus 2 for bold; plus 1 for italic.
constexpr std::array<double, 12> referenceMWidths{
    0.833, 0.833, 0.889, 0.889, 0.788, 0.722, 0.833, 0.778, 0.6, 0.6, 0.6, 0.6,
};

char lowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equalIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
    }
    return true;
}

// Drops a subset tag: exactly six capitals followed by "+", with something after it.
std::string_view withoutSubsetTag(std::string_view name) {
    std::size_t capitals = 0;
    while (capitals < 7 && capitals < name.size() && name[capitals] >= 'A' && name[capitals] <= 'Z') {
        ++capitals;
    }
    if (capitals == 6 && name.size() > 7 && name[6] == '+') name.remove_prefix(7);
    return name;
}

bool isSeparator(char c) {
    return c == '-' || c == ',' || c == '.' || c == '_';
}

} // namespace

std::string classifyFont(const FontInfo& font, double& scale) {
    bool fixedPitch = (font.flags & fixedPitchFlag) != 0;
    bool serif = (font.flags & serifFlag) != 0;
    bool italic = (font.flags & italicFlag) != 0;
    bool bold = (font.flags & forceBoldFlag) != 0;

    if (font.name) {
        std::string_view name = withoutSubsetTag(*font.name);

        for (const StyleSuffix& row : styleSuffixes) {
            if (row.suffix.size() < name.size() &&
                equalIgnoringCase(name.substr(name.size() - row.suffix.size()), row.suffix)) {
                bold = row.bold;
                italic = row.italic;
                name.remove_suffix(row.suffix.size());
                if (name.size() > 1 && isSeparator(name.back())) name.remove_suffix(1);
                break;
            }
        }

        // The remaining name must be a whole family name or a beginning of one; an empty name takes
        // the first row.
        for (const Family& row : families) {
            if (row.name.size() >= name.size() && equalIgnoringCase(name, row.name.substr(0, name.size()))) {
                fixedPitch = row.fixedPitch;
                serif = row.serif;
                break;
            }
        }
    }

    scale = 1;
    if (font.mWidth != 0) {
        const double reference = referenceMWidths[(fixedPitch ? 8
                                                   : serif    ? 4
                                                              : 0) +
                                                  (bold ? 2 : 0) + (italic ? 1 : 0)];
        if (font.mWidth < reference) scale = font.mWidth / reference;
    }
    // A width that is no number, or so large that the quotient overflows, says nothing about the font.
    if (!std::isfinite(scale)) scale = 1;

    std::string declaration = "font-family:";
    declaration += fixedPitch ? "monospace" : serif ? "serif" : "sans-serif";
    declaration += "; font-weight:";
    declaration += bold ? "bold" : "normal";
    declaration += "; font-style:";
    declaration += italic ? "italic" : "normal";
    declaration += ";";
    return declaration;
}
