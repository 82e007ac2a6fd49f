// The command-line converter's manual page and usage text against its option table: every switch of
// the table is documented, with a value where it takes one, and nothing else is.

#include "ConverterOptions.h"
#include "RunProgram.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The arguments of a man macro line, as troff splits them: at blanks, except inside double quotes.
std::vector<std::string> macroArguments(const std::string& line) {
    std::vector<std::string> arguments;
    std::string current;
    bool quoted = false;
    bool inArgument = false;
    for (std::size_t i = line.find(' '); i != std::string::npos && i < line.size(); ++i) {
        const char c = line[i];
        if (c == '"') {
            quoted = !quoted;
            inArgument = true;
        } else if (c == ' ' && !quoted) {
            if (inArgument) arguments.push_back(current);
            current.clear();
            inArgument = false;
        } else {
            current += c;
            inArgument = true;
        }
    }
    if (inArgument) arguments.push_back(current);
    return arguments;
}

std::string unescape(std::string text) {
    for (std::size_t at; (at = text.find("\\-")) != std::string::npos;)
        text.erase(at, 1);
    return text;
}

// The switches of the OPTIONS section: the bold words of the line after each .TP, each with whether
// an italic value follows it (.BI alternates bold and italic; .BR puts roman separators between
// synonyms; .B is a switch alone).
std::map<std::string, bool> documentedSwitches(const std::string& page) {
    std::map<std::string, bool> switches;
    std::istringstream lines(page);
    std::string line;
    bool inOptions = false;
    bool afterTag = false;
    while (std::getline(lines, line)) {
        if (line.starts_with(".SH")) inOptions = line == ".SH OPTIONS";
        if (!inOptions) continue;
        if (line == ".TP") {
            afterTag = true;
            continue;
        }
        if (!afterTag) continue;
        afterTag = false;
        const std::string macro = line.substr(0, line.find(' '));
        const std::vector<std::string> arguments = macroArguments(line);
        EXPECT_TRUE(macro == ".B" || macro == ".BI" || macro == ".BR") << line;
        for (std::size_t i = 0; i < arguments.size(); i += 2) {
            const std::string name = unescape(arguments[i]);
            EXPECT_TRUE(name.starts_with("-")) << line;
            switches[name] = macro == ".BI" && i + 1 < arguments.size();
        }
    }
    return switches;
}

TEST(ManualPageTest, DocumentsEverySwitchOfTheOptionTable) {
    const std::string page = readText(std::string(LUMARCH_SOURCE_DIR) + "/packaging/man/corvaset-cli.1.in");
    ASSERT_FALSE(page.empty());
    std::map<std::string, bool> documented = documentedSwitches(page);
    for (const ConverterOption& option : converterOptionTable()) {
        SCOPED_TRACE(option.name);
        const auto found = documented.find(option.name);
        ASSERT_NE(found, documented.end()) << "the manual page does not document " << option.name;
        EXPECT_EQ(found->second, option.kind != OptionKind::Flag) << "the value of " << option.name;
        documented.erase(found);
    }
    // The command-line program's own switch, which the converter entry does not take.
    EXPECT_EQ(documented.erase("--version"), 1u) << "the manual page does not document --version";
    for (const auto& [name, takesValue] : documented)
        ADD_FAILURE() << "the manual page documents " << name << ", which the converter does not know";
}

TEST(ManualPageTest, UsageTextNamesEverySwitchButTheHelpOnes) {
    const ProgramRun run = runProgram({CORVASET_CLI});
    for (const ConverterOption& option : converterOptionTable()) {
        const std::string name = option.name;
        const bool help = name == "-h" || name == "-help" || name == "--help" || name == "-?";
        if (help) continue;
        EXPECT_NE(run.err.find("\n  " + name + " "), std::string::npos) << name << "\n" << run.err;
    }
}

} // namespace
