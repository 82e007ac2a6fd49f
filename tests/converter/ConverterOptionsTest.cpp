/*
 * Tests the option parser on its own, without converting anything. parseConverterArgs takes the
 * options out of argv in place, lowers argc to what is left and stores the values in a
 * ConverterOptions. parse() makes such a call, checks the state of the vector and returns copies,
 * which the table cases compare with expected Values. Separate tests cover a reused options
 * object, edge cases of the vector, the Latin-1 form of passwords, a very long vector parsed in a
 * child process, and the usage text.
 */
#include "ConverterOptions.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

// The values a parse left, in comparable form; the defaults of the option table.
struct Values {
    int firstPage = 1;
    // 0 stands for "up to the last page", which the parser cannot know.
    int lastPage = 0;
    int resolution = 150;
    bool skipInvisible = false;
    bool faithful = false;
    // Optional, because an empty password that was given differs from none at all.
    std::optional<std::string> ownerPassword;
    std::optional<std::string> userPassword;
    bool quiet = false;
    std::string configFile;
    bool help = false;

    // Compares every member, so a field added here joins the comparison by itself. valuesOf() and
    // the output operator have to be extended by hand.
    bool operator==(const Values&) const = default;
};

// GoogleTest uses this operator to print both sides of a failed comparison. An absent password
// prints as "(absent)", so it cannot be mistaken for an empty one.
std::ostream& operator<<(std::ostream& out, const Values& v) {
    return out << "f " << v.firstPage << " l " << v.lastPage << " r " << v.resolution << " skip "
               << v.skipInvisible << " faithful " << v.faithful << " opw "
               << v.ownerPassword.value_or("(absent)") << " upw " << v.userPassword.value_or("(absent)")
               << " q " << v.quiet << " cfg '" << v.configFile << "' help " << v.help;
}

Values valuesOf(const ConverterOptions& o) {
    Values v;
    v.firstPage = o.firstPage;
    v.lastPage = o.lastPage;
    v.resolution = o.resolution;
    v.skipInvisible = o.skipInvisible;
    v.faithful = o.faithful;
    // The password is copied only when the options report one, which keeps the optional empty
    // otherwise.
    if (o.hasOwnerPassword()) v.ownerPassword = o.ownerPassword;
    if (o.hasUserPassword()) v.userPassword = o.userPassword;
    v.quiet = o.quiet;
    v.configFile = o.configFile;
    v.help = o.help;
    return v;
}

// Builds expected values from the defaults, so a case names only what its options change: setting
// firstPage to 5 leaves the resolution at 150 and every other field alone.
template <typename Change> Values with(Change change) {
    Values v;
    change(v);
    return v;
}

struct ParseCase {
    const char* what;
    std::vector<std::string> args; // after the program name
    bool ok;
    // The elements left in argv after the program name, in their original order. They are checked
    // for failed parses too.
    std::vector<std::string> remaining;
    Values values;
};

// Lets GoogleTest show a case by its description when it prints the parameter.
std::ostream& operator<<(std::ostream& out, const ParseCase& c) {
    return out << c.what;
}

struct ParseResult {
    bool ok;
    std::vector<std::string> remaining;
    Values values;
};

// The options object comes from the caller, so that a test can parse twice into the same one. The
// argument strings live in `storage` during the call, as argv only points to them.
ParseResult parse(const std::vector<std::string>& args, ConverterOptions& options) {
    std::vector<std::string> storage{"corvaset"};
    storage.insert(storage.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& s : storage)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    int argc = static_cast<int>(storage.size());

    ParseResult result;
    result.ok = parseConverterArgs(argc, argv.data(), options);
    // Holds after failed parses as well: the program name keeps its place and its pointer, and the
    // shortened vector ends with a null pointer at the new argc.
    EXPECT_GE(argc, 1);
    EXPECT_EQ(argv[0], storage[0].data());
    EXPECT_EQ(argv[static_cast<std::size_t>(argc)], nullptr);
    // Copied into strings, since the pointers refer to storage that ends with this function.
    for (int i = 1; i < argc; ++i)
        result.remaining.emplace_back(argv[static_cast<std::size_t>(i)]);
    result.values = valuesOf(options);
    return result;
}

// 40 bytes, 10 digits and 30 letters. These three strings must stay defined above the table: its
// lambdas read them while it is being initialized, and within a file that happens in order of
// definition.
const std::string forty = "0123456789abcdefghijklmnopqrstuvwxyzABCD";
const std::string twoHundred(200, 'p');
const std::string longConfig(300, 'c');

// A switch with a bad or missing integer is removed and makes the parse fail, but its would-be
// value stays and is scanned as an ordinary element. In "-f abc a.pdf" that leaves "abc" and
// "a.pdf". Scanning ends at "--", which is itself removed.
const std::vector<ParseCase> parseCases{
    {"nothing to do", {}, true, {}, Values{}},
    {"paths only", {"a.pdf", "out"}, true, {"a.pdf", "out"}, Values{}},
    {"integer value", {"a.pdf", "out", "-f", "5"}, true, {"a.pdf", "out"}, with([](Values& v) {
         v.firstPage = 5;
     })},
    {"malformed integer removes only the switch", {"-f", "abc", "a.pdf"}, false, {"abc", "a.pdf"}, Values{}},
    {"digits then letters are malformed", {"-r", "72dpi", "a.pdf"}, false, {"72dpi", "a.pdf"}, Values{}},
    {"integer switch at the end", {"a.pdf", "-f"}, false, {"a.pdf"}, Values{}},
    {"empty integer reads as 0", {"-f", "", "a.pdf"}, true, {"a.pdf"}, with([](Values& v) {
         v.firstPage = 0;
     })},
    {"lone signs read as 0", {"-l", "-", "-r", "+"}, true, {}, with([](Values& v) {
         v.lastPage = 0;
         // The parser stores 0 as it is; the lower limit of 1 for the resolution is not applied at
         // this stage.
         v.resolution = 0;
     })},
    {"signed integers", {"-f", "+12", "-l", "-3"}, true, {}, with([](Values& v) {
         v.firstPage = 12;
         v.lastPage = -3;
     })},
    {"integers beyond int saturate",
     {"-f", "99999999999", "-l", "-99999999999"},
     true,
     {},
     with([](Values& v) {
         // With a 32-bit int the largest value is 2147483647, so the eleven-digit numbers stop at
         // the limits instead of wrapping, and the parse still succeeds.
         v.firstPage = INT_MAX;
         v.lastPage = INT_MIN;
     })},
    {"scanning goes on after a failed value", {"-f", "-q", "a.pdf"}, false, {"a.pdf"}, with([](Values& v) {
         // "-q" is no integer, so -f fails; the element is then scanned again and takes effect as
         // a switch.
         v.quiet = true;
     })},
    {"double dash ends scanning", {"a.pdf", "--", "-q", "out"}, true, {"a.pdf", "-q", "out"}, Values{}},
    {"double dash after a failed value", {"-f", "--", "-q"}, false, {"-q"}, Values{}},
    {"help switches anywhere",
     {"-h", "a.pdf", "-help", "out", "--help", "-?"},
     true,
     {"a.pdf", "out"},
     with([](Values& v) { v.help = true; })},
    {"switches match exactly", {"-F", "2", "-Q", "-fx"}, true, {"-F", "2", "-Q", "-fx"}, Values{}},
    {"options after the paths, as the batch run passes them",
     {"in.pdf", "out", "-f", "2", "-l", "7", "-r", "300", "-opw", "owner", "-upw", "user"},
     true,
     {"in.pdf", "out"},
     with([](Values& v) {
         v.firstPage = 2;
         v.lastPage = 7;
         v.resolution = 300;
         v.ownerPassword = "owner";
         v.userPassword = "user";
     })},
    {"flags", {"-skipinvisible", "a.pdf", "-q", "-faithful"}, true, {"a.pdf"}, with([](Values& v) {
         v.skipInvisible = true;
         v.quiet = true;
         v.faithful = true;
     })},
    {"the last of repeated options wins", {"-f", "5", "-f", "7"}, true, {}, with([](Values& v) {
         v.firstPage = 7;
     })},
    {"a password of 40 bytes is kept whole", {"-upw", forty, "a.pdf"}, true, {"a.pdf"}, with([](Values& v) {
         v.userPassword = forty;
     })},
    {"long password cut to 127 bytes", {"-opw", twoHundred}, true, {}, with([](Values& v) {
         // The first 127 of 200 bytes are kept. Cutting is not an error, so the parse returns
         // true.
         v.ownerPassword = twoHundred.substr(0, 127);
     })},
    {"empty password is present", {"-opw", "", "a.pdf"}, true, {"a.pdf"}, with([](Values& v) {
         v.ownerPassword = "";
     })},
    {"password switch at the end", {"a.pdf", "-opw"}, false, {"a.pdf"}, Values{}},
    {"a string value may look like a switch", {"-opw", "-q"}, true, {}, with([](Values& v) {
         // A switch with a string value takes the next element whatever it looks like, so quiet
         // stays off here, unlike in the case of "-f -q" above.
         v.ownerPassword = "-q";
     })},
    {"configuration file cut to 255 bytes", {"-cfg", longConfig}, true, {}, with([](Values& v) {
         v.configFile = longConfig.substr(0, 255);
     })},
};

class ParseConverterArgs : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseConverterArgs, RemovesOptionsAndKeepsPositionals) {
    const ParseCase& c = GetParam();
    ConverterOptions options;
    const ParseResult result = parse(c.args, options);
    EXPECT_EQ(result.ok, c.ok);
    EXPECT_EQ(result.remaining, c.remaining);
    EXPECT_EQ(result.values, c.values);
}

// The prefix makes these tests appear as Cases/ParseConverterArgs, apart from the plain tests
// under the same suite name below.
INSTANTIATE_TEST_SUITE_P(Cases, ParseConverterArgs, testing::ValuesIn(parseCases));

TEST(ParseConverterArgs, EveryCallStartsFromTheDefaults) {
    ConverterOptions options;
    // Moves all ten fields of Values off their defaults, so one that the next call failed to reset
    // would show in the comparison.
    parse({"-f", "5", "-l", "9", "-r", "72", "-opw", "o", "-upw", "u", "-q", "-skipinvisible", "-faithful",
           "-cfg", "x", "-h"},
          options);
    EXPECT_EQ(parse({"a.pdf", "out"}, options).values, Values{});
}

TEST(ParseConverterArgs, ProgramNameIsNeverRead) {
    // A program name spelled like a switch must neither set quiet nor be removed, so argc stays 2.
    std::string name = "-q";
    std::string pdf = "a.pdf";
    char* argv[] = {name.data(), pdf.data(), nullptr};
    int argc = 2;
    ConverterOptions options;
    EXPECT_TRUE(parseConverterArgs(argc, argv, options));
    EXPECT_EQ(argc, 2);
    EXPECT_FALSE(options.quiet);
}

TEST(ParseConverterArgs, EmptyVectorParses) {
    char* argv[] = {nullptr};
    // Without even a program name there is nothing to scan: the parse succeeds and argc must not
    // fall below 0.
    int argc = 0;
    ConverterOptions options;
    EXPECT_TRUE(parseConverterArgs(argc, argv, options));
    EXPECT_EQ(argc, 0);
}

// A vector of two and a half million elements, options among positional ones (more than the
// worker's megabyte of input or a command line can carry): every option is taken and the rest keep
// their order. Parsed in a child process that is ended after a minute, so that a parse that slows
// down with the square of the options (each removal shifting the rest) fails instead of stalling
// the suite.
TEST(LatinPassword, TypedLettersTakeTheirLatin1Form) {
    struct Case {
        const char* name;
        std::string typed;
        // Empty when the text has no Latin-1 form of its own: plain ASCII, characters beyond
        // U+00FF, and bytes that are not valid UTF-8.
        std::optional<std::string> latin1;
    };
    // A two-byte sequence carries five and six bits: C3 A4 gives 3 * 64 + 0x24 = 0xE4. C1 81 would
    // give 0x41, plain "A", and counts as invalid because it is longer than needed. Some literals
    // are split because a hex escape swallows every hex digit after it, such as the "5" after AC.
    const Case cases[] = {
        {"ASCII has no other form", "secret", std::nullopt},
        {"empty", "", std::nullopt},
        {"a-umlaut twice", "\xC3\xA4\xC3\xA4", "\xE4\xE4"},
        {"mixed with ASCII", "K\xC3\xA4se-1", "K\xE4se-1"},
        {"U+0080 and U+00FF, the ends of the range", "\xC2\x80\xC3\xBF", "\x80\xFF"},
        {"the euro sign lies beyond Latin-1",
         "\xE2\x82\xAC"
         "5",
         std::nullopt},
        {"raw Latin-1 bytes are no UTF-8", "\xE4\xE4", std::nullopt},
        {"a lead byte without its trail", "ab\xC3", std::nullopt},
        {"a lead byte followed by ASCII",
         "\xC3"
         "a",
         std::nullopt},
        {"an overlong form of ASCII", "\xC1\x81", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(latin1Password(c.typed), c.latin1);
    }
}

TEST(ParseConverterArgs, MillionsOfOptionsParseInOnePass) {
    // Even rounds add "-q", "-f" and "1", odd rounds two positional elements: 500,000 * 3 +
    // 500,000 * 2 = 2,500,000. The 500,000 * 2 positional ones remain, which equals kPairs again.
    constexpr int kPairs = 1'000'000;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child reports through its exit status alone and leaves with _exit, so it runs none of
    // the parent's exit handlers and does not go on with the test suite. A run beyond the alarm is
    // ended by its signal.
    if (child == 0) {
        ::alarm(60);
        // One string per kind is enough, as millions of pointers may share it. It also lets the
        // check below compare addresses instead of text.
        std::string program = "corvaset", quiet = "-q", page = "-f", one = "1", positional = "p";
        std::vector<char*> argv{program.data()};
        for (int i = 0; i < kPairs; ++i) {
            argv.push_back(i % 2 == 0 ? quiet.data() : positional.data());
            argv.push_back(i % 2 == 0 ? page.data() : positional.data());
            if (i % 2 == 0) argv.push_back(one.data());
        }
        argv.push_back(nullptr);
        int argc = static_cast<int>(argv.size()) - 1;
        ConverterOptions options;
        const bool parsed = parseConverterArgs(argc, argv.data(), options);
        // The program name plus the remaining positional elements, closed by the null pointer.
        bool kept = argc == 1 + kPairs && argv[static_cast<std::size_t>(argc)] == nullptr;
        // Stops at the first foreign element, and does not start at all if the count was already
        // wrong.
        for (int i = 1; kept && i < argc; ++i)
            kept = argv[static_cast<std::size_t>(i)] == positional.data();
        ::_exit(parsed && kept && options.quiet && options.firstPage == 1 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // False when the alarm ended the child, so a parse that is too slow shows up here with its
    // signal number.
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

} // namespace

// The usage text's option lines come from the table: every row but the requests for the usage text,
// its value's name after the switch, the descriptions in one column.
TEST(ConverterOptionsTest, UsageLinesComeFromTheTable) {
    // Compared letter by letter, so a change to a row of the table needs the same change here.
    // Descriptions begin after 19 characters: two spaces, the 14 of "-skipinvisible", the longest
    // entry, and three more.
    EXPECT_EQ(converterOptionsUsage(),
              "  -f N             first page to convert (default 1)\n"
              "  -l N             last page to convert (default: the last page)\n"
              "  -r N             resolution of the page images, in DPI (default 150, at least 1)\n"
              "  -skipinvisible   leave invisible text out of the page HTML\n"
              "  -faithful        faithful pages: the PDF's own look, links and outline, its text selectable "
              "over it\n"
              "  -opw PW          owner password (for encrypted files)\n"
              "  -upw PW          user password (for encrypted files)\n"
              "  -q               don't print any messages or errors\n"
              "  -cfg FILE        engine configuration file (antialias, vectorAntialias)\n");
}
