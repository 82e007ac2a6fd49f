/*
 * Checks the pages that frame a set of converted pages: the guide with its page links, and the
 * index that shows the guide beside the first page. Each test writes into its own temporary
 * folder, then compares the bytes read back with the expected HTML, CRLF line ends included. The
 * failure tests look instead at the return value and, in two of them, at stderr, which depends on
 * the error-quiet setting made just before.
 */
#include "NavigationPages.h"
#include "IndexPage.h"

#include "ErrorChannel.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace fs = std::filesystem;

namespace {

class NavigationPages : public testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp replaces the six X's in place, so it needs a writable string; only afterwards
        // does pattern hold the real folder name. If it fails, the assertion ends SetUp and the
        // test body is not run.
        std::string pattern = (fs::temp_directory_path() / "lumarch-nav-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
    }
    void TearDown() override { fs::remove_all(folder); }

    static std::string contents(const fs::path& path) {
        // Binary mode keeps each \r\n as written. A file that cannot be opened reads as an empty
        // string.
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    fs::path folder;
};

TEST_F(NavigationPages, GuideLinksEveryPageOfTheRange) {
    // Both ends of the range count: 2 to 4 gives three links.
    ASSERT_TRUE(writeGuide(folder.string(), 2, 4));
    EXPECT_EQ(contents(folder / "guide.html"), "<html>\r\n"
                                               "<body>\r\n"
                                               "<a href=\"page2.html\" target=\"contents\">page 2</a><br>\r\n"
                                               "<a href=\"page3.html\" target=\"contents\">page 3</a><br>\r\n"
                                               "<a href=\"page4.html\" target=\"contents\">page 4</a><br>\r\n"
                                               "</body>\r\n"
                                               "</html>\r\n");
}

TEST_F(NavigationPages, GuideOfAnEmptyRangeHasNoLinks) {
    ASSERT_TRUE(writeGuide(folder.string(), 5, 3));
    EXPECT_EQ(contents(folder / "guide.html"), "<html>\r\n<body>\r\n</body>\r\n</html>\r\n");
}

TEST_F(NavigationPages, GuideReplacesAnOlderGuide) {
    ASSERT_TRUE(writeGuide(folder.string(), 1, 9));
    // The second guide is shorter than the first, so any of the nine old links left behind would
    // show. The folder is also given with a trailing slash this time.
    ASSERT_TRUE(writeGuide(folder.string() + "/", 1, 1));
    EXPECT_EQ(contents(folder / "guide.html"),
              "<html>\r\n<body>\r\n<a href=\"page1.html\" target=\"contents\">page "
              "1</a><br>\r\n</body>\r\n</html>\r\n");
}

TEST_F(NavigationPages, GuideThatCannotBeCreatedIsReported) {
    setErrorQuiet(false);
    const std::string missing = (folder / "missing").string() + "/";
    testing::internal::CaptureStderr();
    const bool written = writeGuide(missing, 1, 3);
    const std::string message = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(written);
    // The folder passed in already ends in a slash and the message adds another, so a double slash
    // is expected before guide.html.
    EXPECT_EQ(message, "I/O Error: Couldn't open HTML file '" + missing + "/guide.html'\n");
    EXPECT_FALSE(fs::exists(folder / "missing"));
}

TEST_F(NavigationPages, GuideBlockedByAFolderOfItsNameFails) {
    fs::create_directory(folder / "guide.html");
    setErrorQuiet(true);
    EXPECT_FALSE(writeGuide(folder.string(), 1, 3));
    // The quiet setting does not belong to the fixture, so it is put back for tests that run later
    // in the same process.
    setErrorQuiet(false);
}

TEST_F(NavigationPages, IndexPageFramesGuideAndFirstPage) {
    const fs::path path = folder / "index.html";
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    writeIndexPage(file, "R&D <draft> \xC3\xA9", 300);
    // The test never closes the stream itself, so this read relies on writeIndexPage having
    // flushed or closed it.
    EXPECT_EQ(contents(path), "<html>\r\n"
                              "<head>\r\n"
                              "<title>R&D <draft> \xC3\xA9</title>\r\n"
                              "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\">\r\n"
                              "<meta name=\"generator\" content=\"Lumarch\">\r\n"
                              "<meta name=\"author\" content=\"" LUMARCH_MAKER_NAME "\">\r\n"
                              "</head>\r\n"
                              "<frameset cols=\"100,*\">\r\n"
                              "<frame name=\"links\" src=\"guide.html\">\r\n"
                              "<frame name=\"contents\" src=\"page300.html\">\r\n"
                              "</frameset><noframes></noframes>\r\n"
                              "</html>\r\n");
}

TEST_F(NavigationPages, IndexFileTakesItsTitleFromThePdfName) {
    struct Case {
        std::string pdfPath;
        std::string title;
    };
    // Only the last path component counts, and only a final .pdf in either letter case is removed:
    // the dot in "/docs.old/readme" cuts nothing, and "/docs/.pdf" leaves an empty title.
    const Case cases[] = {
        {"/docs/report.pdf", "report"},
        {"report.pdf", "report"},
        {"/docs/annual.report.v2.PDF", "annual.report.v2"},
        {"/docs.old/readme", "readme"},
        {"/docs/.pdf", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pdfPath);
        ASSERT_TRUE(writeIndexFile(folder.string() + "/", c.pdfPath, 2));
        const std::string index = contents(folder / "index.html");
        EXPECT_NE(index.find("<title>" + c.title + "</title>\r\n"), std::string::npos);
        EXPECT_NE(index.find("src=\"page2.html\""), std::string::npos);
    }
}

TEST_F(NavigationPages, IndexFileThatCannotBeCreatedIsNotWritten) {
    // With quiet off, the empty stderr below shows that writeIndexFile reports this failure by its
    // return value alone, unlike writeGuide.
    setErrorQuiet(false);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(writeIndexFile((folder / "missing").string(), "/docs/report.pdf", 1));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(fs::exists(folder / "missing"));
}

} // namespace
