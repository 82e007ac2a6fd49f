#include "FileSystem.h"
#include "BatchTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <utility>

#include <string>
#include <vector>

namespace {

struct CreateCase {
    std::string path;                 // relative to the scratch folder
    std::vector<std::string> folders; // must exist afterwards
    std::vector<std::string> missing; // must not exist afterwards
};

class CreateFolderPathTest : public testing::TestWithParam<CreateCase> {};

TEST_P(CreateFolderPathTest, CreatesEveryFolderBeforeASlashAndNothingAfterTheLast) {
    ScratchFolder scratch;
    CreateFolderPath(scratch / GetParam().path);
    for (const std::string& folder : GetParam().folders)
        EXPECT_TRUE(isFolder(scratch / folder)) << folder;
    for (const std::string& name : GetParam().missing)
        EXPECT_FALSE(std::filesystem::exists(scratch / name)) << name;
}

INSTANTIATE_TEST_SUITE_P(
    Paths, CreateFolderPathTest,
    testing::Values(CreateCase{"a/b/c/", {"a", "a/b", "a/b/c"}, {}},
                    CreateCase{"a/b/file.log", {"a", "a/b"}, {"a/b/file.log"}},
                    CreateCase{"a//b/", {"a", "a/b"}, {}}, CreateCase{"name", {}, {"name"}},
                    CreateCase{"Lumarch report/out 1/", {"Lumarch report", "Lumarch report/out 1"}, {}}));

TEST(CreateFolderPath, IgnoresExistingFoldersAndFailures) {
    ScratchFolder scratch;
    CreateFolderPath(scratch / "a/b/");
    CreateFolderPath(scratch / "a/b/c/"); // a and a/b exist already
    EXPECT_TRUE(isFolder(scratch / "a/b/c"));

    writeWholeFile(scratch / "file", "x");
    CreateFolderPath(scratch / "file/sub/"); // a file stands in the way: nothing is created
    EXPECT_TRUE(isFile(scratch / "file"));
    CreateFolderPath("");
    CreateFolderPath("/");
}

TEST(CreateFolderPath, RelativePathsStartInTheCurrentFolder) {
    ScratchFolder scratch;
    ScopedCurrentFolder current(scratch.path());
    CreateFolderPath("rel/inner/");
    EXPECT_TRUE(isFolder(scratch / "rel/inner"));
}

TEST(FolderExists, NamesOnlyExistingFolders) {
    ScratchFolder scratch;
    CreateFolderPath(scratch / "sub/");
    writeWholeFile(scratch / "file.pdf", "x");
    std::filesystem::create_directory_symlink(scratch / "sub", scratch / "link");

    EXPECT_TRUE(FolderExists(scratch / "sub"));
    EXPECT_TRUE(FolderExists(scratch / "sub/"));
    EXPECT_TRUE(FolderExists(scratch / "link"));
    EXPECT_FALSE(FolderExists(scratch / "file.pdf"));
    EXPECT_FALSE(FolderExists(scratch / "missing"));
    EXPECT_FALSE(FolderExists(""));

    ScopedCurrentFolder current(scratch.path());
    EXPECT_TRUE(FolderExists("sub"));
    EXPECT_TRUE(FolderExists("./sub/"));
    EXPECT_FALSE(FolderExists("file.pdf"));
    EXPECT_FALSE(FolderExists("missing"));
}

TEST(FolderWriteProblem, MakesTheFolderAndLeavesNoProbeBehind) {
    ScratchFolder scratch;
    EXPECT_EQ(FolderWriteProblem(scratch / "new/deeper"), ""); // no "/" at the end, parents missing
    EXPECT_TRUE(isFolder(scratch / "new/deeper"));
    EXPECT_TRUE(scratch.entries("new/deeper").empty());
    EXPECT_EQ(FolderWriteProblem(scratch / "new/deeper/"), ""); // an existing folder
    EXPECT_TRUE(scratch.entries("new/deeper").empty());
}

TEST(FolderWriteProblem, SaysWhyAFolderCannotBeWritten) {
    // Permissions stop no write of the superuser, who may run these tests: the cases below fail for
    // everybody.
    ScratchFolder scratch;
    writeWholeFile(scratch / "file", "x");
    struct Case {
        std::string folder;
        std::string reason;
    };
    const Case cases[] = {
        {scratch / "file/sub/", "Not a directory"},              // a file stands where a folder is to be made
        {scratch / "file", "Not a directory"},                   // the folder's own name is a file's
        {"/proc/lumarch-missing/", "No such file or directory"}, // no folder can be made there
        {"/proc/", "No such file or directory"},                 // a folder that takes no files
    };
    for (const Case& c : cases)
        EXPECT_EQ(FolderWriteProblem(c.folder), c.reason) << c.folder;
    EXPECT_EQ(readWholeFile(scratch / "file"), "x");
}

TEST(ExecutableFolder, IsTheFolderOfTheRunningProgram) {
    const std::string folder = ExecutableFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.front(), '/');
    EXPECT_EQ(folder.back(), '/');
    EXPECT_TRUE(isFile(folder + "batch_tests"));
}

// The per-user folders follow their XDG variable when it holds an absolute path, else the home folder.
TEST(UserFolders, FollowTheirXdgVariableOrTheHomeFolder) {
    ScopedEnv home("HOME", "/home/tester");
    struct Folder {
        const char* variable;
        std::string (*folder)();
        const char* underHome;
    };
    const Folder folders[] = {{"XDG_CONFIG_HOME", UserConfigFolder, "/home/tester/.config/Lumarch/"},
                              {"XDG_STATE_HOME", UserStateFolder, "/home/tester/.local/state/Lumarch/"}};
    for (const Folder& f : folders) {
        SCOPED_TRACE(f.variable);
        {
            ScopedEnv variable(f.variable, "/data/conf");
            EXPECT_EQ(f.folder(), "/data/conf/Lumarch/");
        }
        {
            ScopedEnv variable(f.variable, "/data/conf/");
            EXPECT_EQ(f.folder(), "/data/conf/Lumarch/");
        }
        {
            ScopedEnv variable(f.variable, "relative/conf"); // not absolute: ignored
            EXPECT_EQ(f.folder(), f.underHome);
        }
        {
            ScopedEnv variable(f.variable, "");
            EXPECT_EQ(f.folder(), f.underHome);
        }
        {
            ScopedEnv variable(f.variable, std::nullopt);
            EXPECT_EQ(f.folder(), f.underHome);
        }
    }
    EXPECT_EQ(HomeFolder(), "/home/tester");
}

TEST(ExpandHomeFolder, ATildeAtTheStartIsTheHomeFolder) {
    ScopedEnv home("HOME", "/home/tester");
    const std::pair<const char*, const char*> cases[] = {
        {"~", "/home/tester"},      {"~/", "/home/tester/"}, {"~/Out/pdf/", "/home/tester/Out/pdf/"},
        {"~other/x", "~other/x"}, // another user's home is not looked up
        {"/data/~/x", "/data/~/x"}, {"out/~", "out/~"},      {"", ""},
    };
    for (const auto& [path, expected] : cases)
        EXPECT_EQ(ExpandHomeFolder(path), expected) << path;
}

// Links of the user's own are resolved wherever they stand; what does not exist yet is kept as given.
TEST(ResolveTrustedPath, ResolvesTheUsersOwnLinks) {
    ScratchFolder scratch;
    // scratch.path() may itself lie behind a link (a temporary folder elsewhere): the expected paths
    // start from its resolved form.
    const std::string real = std::filesystem::canonical(scratch.path()).string() + "/";
    CreateFolderPath(scratch / "dotfiles/deep/");
    writeWholeFile(scratch / "dotfiles/deep/file", "x");
    ASSERT_EQ(::symlink("dotfiles/deep/file", (scratch / "relative").c_str()), 0);
    ASSERT_EQ(::symlink((real + "dotfiles").c_str(), (scratch / "folder").c_str()), 0);
    ASSERT_EQ(::symlink("relative", (scratch / "chain").c_str()), 0);
    ASSERT_EQ(::symlink("../deep/../deep/file", (scratch / "dotfiles/deep/up").c_str()), 0);
    ASSERT_EQ(::symlink("loop", (scratch / "loop").c_str()), 0);
    const struct {
        std::string path;
        std::optional<std::string> resolved;
    } cases[] = {
        {scratch / "dotfiles/deep/file", real + "dotfiles/deep/file"},
        {scratch / "relative", real + "dotfiles/deep/file"},
        {scratch / "chain", real + "dotfiles/deep/file"},
        {scratch / "folder/deep/file", real + "dotfiles/deep/file"},
        {scratch / "folder/deep/up", real + "dotfiles/deep/file"},
        {scratch / "folder/./deep/../deep/file", real + "dotfiles/deep/file"},
        {scratch / "folder/deep/", real + "dotfiles/deep/"},
        {scratch / "folder/new/folders/file", real + "dotfiles/new/folders/file"},
        {scratch / "loop", std::nullopt},
        {scratch / "loop/file", std::nullopt},
        {"", std::nullopt},
        {"/", "/"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ResolveTrustedPath(c.path), c.resolved) << c.path;

    const ScopedCurrentFolder inScratch(scratch.path());
    EXPECT_EQ(ResolveTrustedPath("chain"), real + "dotfiles/deep/file");
}

// The rule itself, whoever runs the tests: a user's own links and the superuser's, no one else's.
TEST(IsTrustedLinkOwner, TheUsersOwnAndTheSuperusersOnly) {
    const struct {
        uid_t owner;
        uid_t user;
        bool trusted;
    } cases[] = {
        {1000, 1000, true},   {0, 1000, true}, {1001, 1000, false}, {999, 1000, false},
        {65534, 1000, false}, {0, 0, true},    {1000, 0, false},    {static_cast<uid_t>(-1), 1000, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsTrustedLinkOwnerFor(c.owner, c.user), c.trusted) << c.owner << " for " << c.user;
    EXPECT_TRUE(IsTrustedLinkOwner(::geteuid()));
    EXPECT_TRUE(IsTrustedLinkOwner(0));
    EXPECT_FALSE(IsTrustedLinkOwner(::geteuid() + 1));
}

// A link of another user is never followed, wherever it stands on the way; the superuser's links
// are the system's own and are followed. Making a link of another user needs the superuser.
TEST(ResolveTrustedPath, FollowsNoLinkOfAnotherUser) {
    if (::geteuid() != 0) GTEST_SKIP() << "a link of another user can only be made by the superuser";
    ScratchFolder scratch;
    CreateFolderPath(scratch / "target/");
    for (const char* name : {"theirs", "ours"})
        ASSERT_EQ(::symlink((scratch / "target").c_str(), (scratch / name).c_str()), 0);
    ASSERT_EQ(::lchown((scratch / "theirs").c_str(), 12345, 12345), 0);
    ASSERT_EQ(::symlink("theirs/file", (scratch / "through").c_str()), 0);
    EXPECT_EQ(ResolveTrustedPath(scratch / "theirs"), std::nullopt);
    EXPECT_EQ(ResolveTrustedPath(scratch / "theirs/file"), std::nullopt);
    EXPECT_EQ(ResolveTrustedPath(scratch / "through"), std::nullopt);
    EXPECT_NE(ResolveTrustedPath(scratch / "ours/file"), std::nullopt);
    EXPECT_TRUE(IsTrustedLinkOwner(0));
    EXPECT_TRUE(IsTrustedLinkOwner(::geteuid()));
    EXPECT_FALSE(IsTrustedLinkOwner(12345));
}

} // namespace
