#include "FontStyle.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

namespace {

constexpr int fixedPitch = 1;
constexpr int serif = 2;
constexpr int italic = 64;
constexpr int bold = 262144;

struct FontCase {
    std::optional<std::string> name;
    int flags;
    double mWidth;
    const char* declaration;
    double scale;
};

std::ostream& operator<<(std::ostream& out, const FontCase& c) {
    return out << (c.name ? "'" + *c.name + "'" : std::string("(no name)")) << " flags " << c.flags << " m "
               << c.mWidth;
}

constexpr const char* sansNormal = "font-family:sans-serif; font-weight:normal; font-style:normal;";
constexpr const char* sansBold = "font-family:sans-serif; font-weight:bold; font-style:normal;";
constexpr const char* sansItalic = "font-family:sans-serif; font-weight:normal; font-style:italic;";
constexpr const char* sansBoldItalic = "font-family:sans-serif; font-weight:bold; font-style:italic;";
constexpr const char* serifNormal = "font-family:serif; font-weight:normal; font-style:normal;";
constexpr const char* serifBold = "font-family:serif; font-weight:bold; font-style:normal;";
constexpr const char* serifItalic = "font-family:serif; font-weight:normal; font-style:italic;";
constexpr const char* serifBoldItalic = "font-family:serif; font-weight:bold; font-style:italic;";
constexpr const char* monoNormal = "font-family:monospace; font-weight:normal; font-style:normal;";
constexpr const char* monoItalic = "font-family:monospace; font-weight:normal; font-style:italic;";

class ClassifyFont : public testing::TestWithParam<FontCase> {};

TEST_P(ClassifyFont, GivesDeclarationAndScale) {
    const FontCase& c = GetParam();
    FontInfo font;
    font.name = c.name;
    font.flags = c.flags;
    font.mWidth = c.mWidth;
    double scale = -1;
    EXPECT_EQ(classifyFont(font, scale), c.declaration);
    EXPECT_EQ(scale, c.scale);
}

INSTANTIATE_TEST_SUITE_P(
    WorkedTable, ClassifyFont,
    testing::Values(FontCase{"ABCDEF+Arial,Bold", 0, 0.833, sansBold, 0.833 / 0.889},
                    FontCase{"Helvetica-Bold", 0, 0, sansBold, 1},
                    FontCase{"Times-Roman", 0, 0.778, serifNormal, 0.778 / 0.788},
                    FontCase{"Times_New_Roman", 0, 0, serifNormal, 1},
                    FontCase{"TimesNewRoman,BoldItalic", 0, 0, sansBoldItalic, 1},
                    FontCase{"TimesNewRomanPSMT", serif, 0.778, serifNormal, 0.778 / 0.788},
                    FontCase{"ArialMT", 0, 0.833, sansNormal, 1},
                    FontCase{"Courier-Oblique", 0, 0.6, monoItalic, 1},
                    FontCase{"ABCDEFG+Courier", 0, 0, sansNormal, 1},
                    FontCase{"ABCDE+Times", 0, 0, sansNormal, 1}, FontCase{"Tim", 0, 0, serifNormal, 1},
                    FontCase{"Bold", 0, 0, sansNormal, 1}, FontCase{"", serif | bold, 0, sansBold, 1},
                    FontCase{std::nullopt, italic, 0.5, sansItalic, 0.5 / 0.833},
                    FontCase{"Verdana-BoldItalic", 0, 0.5, sansBoldItalic, 0.5 / 0.889}));

// Suffix order, separators, letter case, subset tags and the reference width of every kind of font.
INSTANTIATE_TEST_SUITE_P(
    NameRules, ClassifyFont,
    testing::Values(
        // "SemiBold" is taken before "Bold": what is left is "Arial", whose row overrides fixed pitch.
        FontCase{"ArialSemiBold", fixedPitch, 0, sansBold, 1},
        // "BoldItalic" is taken before "Italic".
        FontCase{"Arial-BoldItalic", 0, 0, sansBoldItalic, 1},
        FontCase{"Arial-Bold_Oblique", 0, 0, sansBoldItalic, 1},
        FontCase{"Futura-CondensedLight", bold, 0, sansNormal, 1},
        FontCase{"Futura-CondensedBold", 0, 0, sansBold, 1},
        FontCase{"Minion-Regular", bold | italic, 0, serifNormal, 1},
        // Suffix and family compare without regard to letter case.
        FontCase{"helvetica-bold", serif, 0, sansBold, 1}, FontCase{"Arial-ITALIC", 0, 0, sansItalic, 1},
        FontCase{"COURIER", 0, 0, monoNormal, 1},
        // Every separator byte is removed, but only one of them.
        FontCase{"Times,Bold", 0, 0, serifBold, 1}, FontCase{"Times.Bold", 0, 0, serifBold, 1},
        FontCase{"Times_Bold", 0, 0, serifBold, 1}, FontCase{"Times-Bold", 0, 0, serifBold, 1},
        FontCase{"TimesBold", 0, 0, serifBold, 1}, FontCase{"Arial--Bold", serif, 0, serifBold, 1},
        // The separator stays when only it would remain: "_" matches no family, the flags decide.
        FontCase{"_Bold", serif, 0, serifBold, 1}, FontCase{"ABCDEF+Bold", serif, 0, serifNormal, 1},
        // Subset tags: exactly six capitals and "+", with a name after it.
        FontCase{"ABCDEF+T", 0, 0, serifNormal, 1}, FontCase{"ABCDEF+", serif, 0, serifNormal, 1},
        FontCase{"abcdef+Times", 0, 0, sansNormal, 1}, FontCase{"ABCDEF-Times", 0, 0, sansNormal, 1},
        // A family name shorter than the name never matches; a longer one that starts with it does.
        FontCase{"TimesNewX", 0, 0, sansNormal, 1}, FontCase{"TimesN", 0, 0, serifNormal, 1},
        FontCase{"Times_New", 0, 0, serifNormal, 1},
        FontCase{"NewCenturySchlbk-Italic", 0, 0, serifItalic, 1},
        FontCase{"LucidaSans", serif, 0, sansNormal, 1},
        // Reference widths of the other kinds; a wider font keeps scale 1.
        FontCase{"Times-Italic", 0, 0.7, serifItalic, 0.7 / 0.722},
        FontCase{"Times-Bold", 0, 0.8, serifBold, 0.8 / 0.833},
        FontCase{"Times-BoldItalic", 0, 0.7, serifBoldItalic, 0.7 / 0.778},
        FontCase{"Courier", italic | bold, 0.5, "font-family:monospace; font-weight:bold; font-style:italic;",
                 0.5 / 0.6},
        FontCase{"Arial", 0, 0.9, sansNormal, 1},
        FontCase{std::nullopt, fixedPitch | serif, 0.3, monoNormal, 0.3 / 0.6}));

} // namespace
