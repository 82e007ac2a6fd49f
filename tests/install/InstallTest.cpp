// `cmake --install` of this build into a fresh prefix: the files and links land where the desktop and
// the programs expect them, the menu entry, the manual pages, the AppStream metainfo and the package's
// documents are valid, and the installed converter works through its link. The Debian package holds the
// same tree and passes lintian.

#include "PdfBuilder.h"
#include "RunProgram.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#if LUMARCH_INSTALLS_GUI
#include <QColor>
#include <QImage>
#include <QString>
#endif

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const std::string kProgramDir = LUMARCH_INSTALL_PROGRAM_DIR;
const std::string kAppId = "com.brindlex.Lumarch";
const std::string kVersion = LUMARCH_VERSION;

std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The lines of `text` that begin with `prefix`.
std::vector<std::string> linesStartingWith(const std::string& text, const std::string& prefix) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.starts_with(prefix)) lines.push_back(line);
    return lines;
}

// The permission bits of `path` itself (not of what a link points to); -1 when it does not exist.
int modeOf(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return -1;
    return static_cast<int>(info.st_mode & 07777);
}

// One installation for the whole suite: installing is the slow part and the tests only read the tree.
class InstallTest : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        root_ = std::make_unique<TempDir>();
        prefix_ = root_->file("usr/");
        const ProgramRun install =
            runProgram({CMAKE_COMMAND, "--install", LUMARCH_BUILD_DIR, "--prefix", prefix_});
        installed_ = install.exitCode == 0;
        if (!installed_) installLog_ = install.out + install.err;
    }
    static void TearDownTestSuite() { root_.reset(); }

    void SetUp() override { ASSERT_TRUE(installed_) << installLog_; }

    static std::string installed(const std::string& relative) { return prefix_ + relative; }

    static inline std::unique_ptr<TempDir> root_;
    static inline std::string prefix_;
    static inline bool installed_ = false;
    static inline std::string installLog_;
};

TEST_F(InstallTest, ProgramsLieTogetherAndBinLinksToThem) {
    struct Program {
        std::string name;
        bool linkedFromBin;
    };
    std::vector<Program> programs = {{"corvaset-cli", true}, {"corvaset-worker", false}};
    if (LUMARCH_INSTALLS_GUI) programs.push_back({"corvaset", true});

    for (const Program& program : programs) {
        SCOPED_TRACE(program.name);
        const std::string real = installed(kProgramDir + "/" + program.name);
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(real)));
        EXPECT_EQ(modeOf(real), 0755);

        const std::string link = installed("bin/" + program.name);
        if (!program.linkedFromBin) {
            EXPECT_FALSE(fs::exists(fs::symlink_status(link)));
            continue;
        }
        // Relative, so the tree may be moved (DESTDIR, a package) without breaking the link.
        ASSERT_TRUE(fs::is_symlink(link));
        EXPECT_EQ(fs::read_symlink(link).string(), "../" + kProgramDir + "/" + program.name);
        EXPECT_EQ(fs::canonical(link), fs::canonical(real));
        // What the program finds beside the executable its link resolves to.
        EXPECT_TRUE(fs::is_regular_file(fs::canonical(link).parent_path() / "corvaset-worker"));
    }
    // The worker's web font builder lies beside it, executable, not linked from bin/.
    const std::string fonts = installed(kProgramDir + "/corvaset-fonts");
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(fonts)));
    EXPECT_EQ(modeOf(fonts), 0755);
    EXPECT_EQ(readText(fonts), readText(std::string(LUMARCH_SOURCE_DIR) + "/converter/fonts/corvaset-fonts"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(installed("bin/corvaset-fonts"))));
    // The folder holds nothing else but the help document.
    for (const auto& entry : fs::directory_iterator(installed(kProgramDir))) {
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(name == "help.html" || name.starts_with("corvaset")) << name;
    }
}

TEST_F(InstallTest, HelpDocumentLiesBesideThePrograms) {
    const std::string source = std::string(LUMARCH_SOURCE_DIR) + "/resources/help.html";
    if (!fs::exists(source)) GTEST_SKIP() << "this checkout has no resources/help.html";
    const std::string help = installed(kProgramDir + "/help.html");
    EXPECT_EQ(modeOf(help), 0644);
    EXPECT_EQ(readText(help), readText(source));
}

TEST_F(InstallTest, InstalledConverterConvertsThroughItsLink) {
    TempDir work;
    PdfBuilder pdf;
    pdf.beginPage(612, 792);
    pdf.text(72, 700, "Installed");
    pdf.beginPage(612, 792);
    pdf.text(72, 700, "Second");
    ASSERT_TRUE(pdf.save(work.file("report.pdf")));

    const ProgramRun run =
        runProgram({installed("bin/corvaset-cli"), work.file("report.pdf"), work.file("out")});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    for (const char* name :
         {"index.html", "guide.html", "page1.html", "page1.png", "page2.html", "page2.png"})
        EXPECT_TRUE(fs::is_regular_file(work.file("out/") + name)) << name;
    EXPECT_NE(readText(work.file("out/page1.html")).find("Installed"), std::string::npos);
}

// Debian wants a manual page for every program in bin/, compressed with gzip -9n (no name or time stamp
// in the header, so the bytes do not change from one build to the next); man renders each without a
// warning.
TEST_F(InstallTest, EveryProgramInBinHasItsManualPage) {
    int programs = 0;
    for (const auto& entry : fs::directory_iterator(installed("bin"))) {
        const std::string program = entry.path().filename().string();
        SCOPED_TRACE(program);
        ++programs;
        const std::string page = installed("share/man/man1/" + program + ".1.gz");
        ASSERT_TRUE(fs::is_regular_file(page));
        EXPECT_EQ(modeOf(page), 0644);
        const std::string bytes = readText(page);
        ASSERT_GE(bytes.size(), 10u);
        EXPECT_EQ(bytes.substr(0, 3), std::string("\x1f\x8b\x08", 3));
        EXPECT_EQ(bytes[3] & 0x08, 0) << "a file name in the gzip header";
        EXPECT_EQ(bytes.substr(4, 4), std::string(4, '\0')) << "a time stamp in the gzip header";

        const ProgramRun man = runProgram(
            {"env", "LC_ALL=C.UTF-8", "MANWIDTH=100", "man", "--warnings", "-E", "UTF-8", "-l", page});
        EXPECT_EQ(man.exitCode, 0) << man.err;
        EXPECT_EQ(man.err, "");
        EXPECT_NE(man.out.find("NAME\n       " + program + " - "), std::string::npos) << man.out;
        EXPECT_NE(man.out.find("Lumarch " + kVersion), std::string::npos) << man.out;
    }
    EXPECT_EQ(programs, LUMARCH_INSTALLS_GUI ? 2 : 1);
}

// The package's copyright in Debian's machine-readable format, and its changelog, compressed, for the
// version of this build.
TEST_F(InstallTest, CopyrightAndChangelogAreDebians) {
    const std::string copyright = installed("share/doc/lumarch/copyright");
    EXPECT_EQ(modeOf(copyright), 0644);
    const std::string text = readText(copyright);
    EXPECT_TRUE(
        text.starts_with("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"))
        << text;
    for (const char* field : {"\nUpstream-Name: Lumarch\n", "\nFiles: *\nCopyright: ", "\nLicense: "})
        EXPECT_NE(text.find(field), std::string::npos) << field;

    const std::string changelog = installed("share/doc/lumarch/changelog.Debian.gz");
    EXPECT_EQ(modeOf(changelog), 0644);
    const ProgramRun unpacked = runProgram({"gzip", "-dc", changelog});
    ASSERT_EQ(unpacked.exitCode, 0);
    EXPECT_TRUE(unpacked.out.starts_with("lumarch (" + kVersion + "-1) ")) << unpacked.out;
    const std::string plain = root_->file("changelog");
    std::ofstream(plain, std::ios::binary) << unpacked.out;
    const ProgramRun parsed = runProgram({"dpkg-parsechangelog", "-l", plain, "-S", "Version"});
    EXPECT_EQ(parsed.exitCode, 0) << parsed.err;
    EXPECT_EQ(parsed.out, kVersion + "-1\n");
    EXPECT_EQ(parsed.err, "");
}

// The Debian package of this build: its control fields, the libraries dpkg-shlibdeps found with the
// fonts added to them, and the same tree as the installation under /usr.
TEST(DebianPackageTest, HoldsTheInstallationAndNamesWhatItNeeds) {
    TempDir work;
    const ProgramRun cpack =
        runProgram({CPACK_COMMAND, "-G", "DEB", "--config",
                    std::string(LUMARCH_BUILD_DIR) + "/CPackConfig.cmake", "-B", work.path()});
    ASSERT_EQ(cpack.exitCode, 0) << cpack.out << cpack.err;
    std::string deb;
    for (const auto& entry : fs::directory_iterator(work.path()))
        if (entry.path().extension() == ".deb") deb = entry.path().string();
    ASSERT_FALSE(deb.empty()) << cpack.out;
    EXPECT_TRUE(fs::path(deb).filename().string().starts_with("lumarch_" + kVersion + "-1_")) << deb;

    const auto field = [&deb](const char* name) {
        const ProgramRun run = runProgram({"dpkg-deb", "-f", deb, name});
        return run.out;
    };
    EXPECT_EQ(field("Package"), "lumarch\n");
    EXPECT_EQ(field("Version"), kVersion + "-1\n");
    EXPECT_EQ(field("Section"), "text\n");
    EXPECT_TRUE(field("Maintainer").starts_with("Brindlex <")) << field("Maintainer");

    const std::string depends = field("Depends");
    std::vector<std::string> needed = {"fonts-urw-base35", "fonts-liberation2", "python3-fonttools",
                                       "libpoppler",       "libpng16-16",       "libstdc++6"};
    // The Wayland platform plugin is a package of its own, which no library names.
    if (LUMARCH_INSTALLS_GUI)
        needed.insert(needed.end(), {"libqt6widgets6", "libqt6svg6", "libsodium23", "qt6-wayland"});
    for (const std::string& package : needed)
        EXPECT_NE(depends.find(package), std::string::npos) << package << " missing from " << depends;

    const std::string contents = runProgram({"dpkg-deb", "-c", deb}).out;
    std::vector<std::string> entries = {" ./usr/lib/lumarch/corvaset-worker\n",
                                        " ./usr/lib/lumarch/corvaset-fonts\n",
                                        " ./usr/bin/corvaset-cli -> ../lib/lumarch/corvaset-cli\n",
                                        " ./usr/share/man/man1/corvaset-cli.1.gz\n",
                                        " ./usr/share/doc/lumarch/copyright\n",
                                        " ./usr/share/doc/lumarch/changelog.Debian.gz\n"};
    if (LUMARCH_INSTALLS_GUI)
        entries.insert(entries.end(), {" ./usr/bin/corvaset -> ../lib/lumarch/corvaset\n",
                                       " ./usr/share/applications/com.brindlex.Lumarch.desktop\n",
                                       " ./usr/share/icons/hicolor/48x48/apps/com.brindlex.Lumarch.png\n",
                                       " ./usr/share/man/man1/corvaset.1.gz\n",
                                       " ./usr/share/metainfo/com.brindlex.Lumarch.metainfo.xml\n"});
    for (const std::string& entry : entries)
        EXPECT_NE(contents.find(entry), std::string::npos) << entry;

    // lintian: no error, and only the warnings that are meant to stay, each for its reason.
    const std::map<std::string, std::string> acceptedWarnings = {
        {"initial-upload-closes-no-bugs", "the archive's rule that a package's first upload closes the bug "
                                          "that announced it; the maker publishes this package, not Debian"},
    };
    const ProgramRun lintian = runProgram({"lintian", "--tag-display-limit", "0", deb});
    ASSERT_TRUE(lintian.exitCode == 0 || lintian.exitCode == 1) << "lintian could not run: " << lintian.err;
    EXPECT_EQ(linesStartingWith(lintian.out, "E: "), std::vector<std::string>{}) << lintian.out;
    for (const std::string& line : linesStartingWith(lintian.out, "W: ")) {
        // "W: lumarch: tag [details]"
        const std::size_t package = line.find(": ", 3);
        ASSERT_NE(package, std::string::npos) << line;
        const std::string tag = line.substr(package + 2, line.find(' ', package + 2) - (package + 2));
        EXPECT_TRUE(acceptedWarnings.contains(tag)) << "an unexpected lintian warning: " << line;
    }
    EXPECT_EQ(lintian.exitCode, 0) << lintian.out << lintian.err;
}

#if LUMARCH_INSTALLS_GUI

TEST_F(InstallTest, MenuEntryIsValidAndOpensPdfs) {
    const std::string entry = installed("share/applications/" + kAppId + ".desktop");
    ASSERT_TRUE(fs::is_regular_file(entry));
    EXPECT_EQ(modeOf(entry), 0644);

    const ProgramRun validate = runProgram({"desktop-file-validate", entry});
    EXPECT_EQ(validate.exitCode, 0) << "desktop-file-validate could not run or failed";
    EXPECT_EQ(validate.out + validate.err, "");

    // A file manager's "Open with" hands over the chosen files as paths; the icon is the theme's.
    const std::string text = readText(entry);
    for (const char* line : {"\nExec=corvaset %F\n", "\nTryExec=corvaset\n", "\nMimeType=application/pdf;\n",
                             "\nIcon=com.brindlex.Lumarch\n", "\nName=Lumarch\n", "\nType=Application\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line;
}

// Software centres list the program from its AppStream metainfo, which names the menu entry, the
// programs, the PDF type and this release; appstreamcli finds no error or warning in it, alone or
// together with the menu entry and the icon of the installed tree.
TEST_F(InstallTest, MetainfoListsTheProgramForSoftwareCentres) {
    const std::string metainfo = installed("share/metainfo/" + kAppId + ".metainfo.xml");
    ASSERT_TRUE(fs::is_regular_file(metainfo));
    EXPECT_EQ(modeOf(metainfo), 0644);

    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"appstreamcli", "validate", "--no-net", "--no-color", metainfo},
          std::vector<std::string>{"appstreamcli", "validate-tree", "--no-net", "--no-color",
                                   root_->path()}}) {
        SCOPED_TRACE(command[1]);
        const ProgramRun validate = runProgram(command);
        EXPECT_EQ(validate.exitCode, 0) << validate.out << validate.err;
        EXPECT_EQ(linesStartingWith(validate.out, "E: "), std::vector<std::string>{}) << validate.out;
        EXPECT_EQ(linesStartingWith(validate.out, "W: "), std::vector<std::string>{}) << validate.out;
    }

    const std::string text = readText(metainfo);
    for (const std::string& element :
         {"<id>" + kAppId + "</id>", "<launchable type=\"desktop-id\">" + kAppId + ".desktop</launchable>",
          std::string("<binary>corvaset</binary>"), std::string("<binary>corvaset-cli</binary>"),
          std::string("<mediatype>application/pdf</mediatype>"),
          std::string("<content_rating type=\"oars-1.1\"/>"),
          "<release version=\"" + kVersion + "\" date=\""})
        EXPECT_NE(text.find(element), std::string::npos) << element;
    // The screenshot is the README's picture.
    const std::string image = "<image type=\"source\">";
    const std::size_t imageAt = text.find(image);
    ASSERT_NE(imageAt, std::string::npos) << text;
    const std::string address =
        text.substr(imageAt + image.size(), text.find('<', imageAt + image.size()) - imageAt - image.size());
    EXPECT_TRUE(address.ends_with("/docs/screenshot.png")) << address;
    EXPECT_NE(readText(std::string(LUMARCH_SOURCE_DIR) + "/README.md").find("](docs/screenshot.png)"),
              std::string::npos);
}

TEST_F(InstallTest, IconInEverySize) {
    const std::string scalable = installed("share/icons/hicolor/scalable/apps/" + kAppId + ".svg");
    EXPECT_EQ(readText(scalable), readText(std::string(LUMARCH_SOURCE_DIR) + "/resources/icons/lumarch.svg"));
    EXPECT_EQ(modeOf(scalable), 0644);

    for (int size : {16, 32, 48, 64, 128, 256}) {
        SCOPED_TRACE(size);
        const std::string side = std::to_string(size);
        const std::string path =
            installed("share/icons/hicolor/" + side + "x" + side + "/apps/" + kAppId + ".png");
        EXPECT_EQ(modeOf(path), 0644);
        const QImage image(QString::fromStdString(path), "PNG");
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.width(), size);
        EXPECT_EQ(image.height(), size);
        // The rounded green square on a transparent ground, with the white page in its middle.
        EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0);
        const QColor ground = image.pixelColor(size / 16 + 1, size / 2);
        EXPECT_EQ(ground.alpha(), 255);
        EXPECT_GT(ground.green(), ground.red());
        const QColor page = image.pixelColor(size * 20 / 64, size * 48 / 64);
        EXPECT_GT(page.red(), 240);
        EXPECT_GT(page.green(), 240);
        EXPECT_GT(page.blue(), 240);
    }
}

#endif

} // namespace
