// The README's recipe for converting a large archive on several machines: GNU parallel drives
// corvaset-cli, one PDF per job, and its job log collects every exit code. Here the machines file
// names only this machine, with two job slots; the command line is the README's.

#include "PdfBuilder.h"
#include "RunProgram.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The README's command, run in the archive's top folder.
constexpr char kRecipe[] =
    "find . -type f -name '*.pdf' -print0 |\n"
    "  parallel --null --sshloginfile machines.txt --workdir . --joblog convert.log \\\n"
    "    corvaset-cli {} {.} -q\n";

void writeFile(const std::string& path, const std::string& content) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

// The job log's exit value of each command (its 7th and 9th columns).
std::map<std::string, int> exitValues(const std::string& jobLog) {
    std::map<std::string, int> values;
    std::istringstream lines(jobLog);
    std::string line;
    std::getline(lines, line); // the header
    while (std::getline(lines, line)) {
        std::vector<std::string> columns;
        std::istringstream fields(line);
        for (std::string field; std::getline(fields, field, '\t');)
            columns.push_back(field);
        if (columns.size() >= 9) values[columns[8]] = std::stoi(columns[6]);
    }
    return values;
}

TEST(ParallelRecipeTest, ConvertsEveryPdfOfAFolderTreeAndCollectsEveryExitCode) {
    TempDir archive;
    ASSERT_FALSE(archive.path().empty());
    writeFile(archive.file("a.pdf"), numberedPagesPdf(2));
    writeFile(archive.file("letters/b.pdf"), numberedPagesPdf(1));
    writeFile(archive.file("letters/old/c.pdf"), numberedPagesPdf(3));
    writeFile(archive.file("with blank.pdf"), numberedPagesPdf(1));
    writeFile(archive.file("letters/broken.pdf"), "not a PDF");
    writeFile(archive.file("machines.txt"), "2/:\n"); // this machine, two job slots

    const std::string script = "cd '" + archive.path() + "' && HOME='" + archive.path() + "' PATH='" +
                               fs::path(CORVASET_CLI).parent_path().string() + ":'\"$PATH\" && " + kRecipe;
    const ProgramRun run = runProgram({"bash", "-c", script});
    // GNU parallel exits with the number of jobs that failed.
    EXPECT_EQ(run.exitCode, 1) << run.err;

    // The job log has every PDF with the converter's exit code: the broken one could not be opened.
    std::ifstream logFile(archive.file("convert.log"));
    const std::string jobLog((std::istreambuf_iterator<char>(logFile)), std::istreambuf_iterator<char>());
    const std::map<std::string, int> expected = {
        {"corvaset-cli ./a.pdf ./a -q", 0},
        {"corvaset-cli ./letters/b.pdf ./letters/b -q", 0},
        {"corvaset-cli ./letters/old/c.pdf ./letters/old/c -q", 0},
        {"corvaset-cli './with blank.pdf' './with blank' -q", 0},
        {"corvaset-cli ./letters/broken.pdf ./letters/broken -q", 1}};
    EXPECT_EQ(exitValues(jobLog), expected) << jobLog;

    // Every PDF has its folder beside it, named after it; the broken one holds only its entry page.
    const std::vector<std::pair<std::string, int>> folders = {
        {"a", 2}, {"letters/b", 1}, {"letters/old/c", 3}, {"with blank", 1}, {"letters/broken", 0}};
    for (const auto& [folder, pages] : folders) {
        const std::string path = archive.file(folder) + "/";
        EXPECT_TRUE(fs::is_regular_file(path + "index.html")) << folder;
        EXPECT_EQ(fs::is_regular_file(path + "guide.html"), pages > 0) << folder;
        for (int page = 1; page <= 3; ++page) {
            EXPECT_EQ(fs::is_regular_file(path + "page" + std::to_string(page) + ".png"), page <= pages)
                << folder << " page " << page;
            EXPECT_EQ(fs::is_regular_file(path + "page" + std::to_string(page) + ".html"), page <= pages)
                << folder << " page " << page;
        }
    }
}

} // namespace
