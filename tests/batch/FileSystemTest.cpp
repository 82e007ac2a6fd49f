#include "FileSystem.h"
#include "BatchTestSupport.h"

#include <gtest/gtest.h>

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

} // namespace
