// Whether the run's log can be written to a log folder, judged before the log writer tries, and the
// default folder made ready for it.

#include "LogFolder.h"
#include "BatchTestSupport.h"
#include "FaultyStorage.h"
#include "FileSystem.h"

#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace {

const std::string kNotAFolder = std::strerror(ENOTDIR);

int modeOf(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? static_cast<int>(info.st_mode & 07777) : -1;
}

// LogFolderProblem(folder) as the unprivileged user `uid` sees it, from a child process that has
// given up the superuser's rights; "(failed)" when the child could not do so.
std::string problemAsUser(uid_t uid, const std::string& folder) {
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) return "(failed)";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeEnds[0]);
        if (::setgroups(0, nullptr) != 0 || ::setresgid(uid, uid, uid) != 0 ||
            ::setresuid(uid, uid, uid) != 0)
            ::_exit(1);
        const std::string problem = LogFolderProblem(folder);
        const bool sent =
            ::write(pipeEnds[1], problem.data(), problem.size()) == static_cast<ssize_t>(problem.size());
        ::_exit(sent ? 0 : 1);
    }
    ::close(pipeEnds[1]);
    std::string problem;
    char buffer[256];
    for (ssize_t got; (got = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
        problem.append(buffer, static_cast<std::size_t>(got));
    ::close(pipeEnds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? problem : "(failed)";
}

TEST(LogFolderProblem, NamesWhyALogFolderCannotBeWrittenAndCreatesNothing) {
    ScratchFolder scratch;
    CreateFolderPath(scratch / "logs/");
    writeWholeFile(scratch / "file", "x");
    UnwritableFolder readonly(scratch / "readonly");

    struct Case {
        std::string folder;
        bool writable;
        std::string reason; // when not writable and the reason is certain
    };
    std::vector<Case> cases = {
        {scratch / "logs/", true, ""},
        {scratch / "logs", true, ""},
        {scratch / "new/", true, ""},                    // made by the log writer
        {scratch / "new/deeper/still", true, ""},        // all of them
        {scratch / "logs//new/", true, ""},              // a doubled slash
        {scratch / "file", false, kNotAFolder},          // a file where the folder should be
        {scratch / "file/sub/", false, kNotAFolder},     // and a folder under it
        {scratch / "logs/../file/", false, kNotAFolder}, // taken as the system takes it
    };
    if (readonly.usable()) {
        // "Read-only file system" for the superuser, "Permission denied" for others.
        cases.push_back({scratch / "readonly/", false, ""});
        cases.push_back({scratch / "readonly/new/logs/", false, ""});
    }
    const std::vector<std::string> before = scratch.entries();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        const std::string problem = LogFolderProblem(c.folder);
        if (c.writable) {
            EXPECT_EQ(problem, "");
        } else if (!c.reason.empty()) {
            EXPECT_EQ(problem, c.reason);
        } else {
            EXPECT_NE(problem, "");
        }
    }
    EXPECT_EQ(scratch.entries(), before);
    EXPECT_EQ(scratch.entries("logs"), std::vector<std::string>{});

    // A relative folder starts in the current folder, as the log writer takes it.
    ScopedCurrentFolder current(scratch / "logs");
    EXPECT_EQ(LogFolderProblem("here/"), "");
    EXPECT_EQ(LogFolderProblem("../file/x"), kNotAFolder);
    // The empty folder is the root folder, which only the superuser may write.
    EXPECT_EQ(LogFolderProblem("") == "", ::geteuid() == 0);
}

// The superuser may write every folder; the user whose log it is may not.
TEST(LogFolderProblem, JudgesByTheRightsOfTheUser) {
    if (::geteuid() != 0) GTEST_SKIP() << "acting as another user needs the superuser";
    ScratchFolder scratch;
    ASSERT_EQ(::chmod(scratch.path().c_str(), 0755), 0);
    CreateFolderPath(scratch / "root-only/");
    ASSERT_EQ(::chmod((scratch / "root-only").c_str(), 0755), 0);
    CreateFolderPath(scratch / "shared/");
    ASSERT_EQ(::chmod((scratch / "shared").c_str(), 0777), 0);
    const uid_t nobody = 65534;

    EXPECT_EQ(LogFolderProblem(scratch / "root-only/"), "");
    EXPECT_EQ(problemAsUser(nobody, scratch / "root-only/"), std::strerror(EACCES));
    EXPECT_EQ(problemAsUser(nobody, scratch / "root-only/new/"), std::strerror(EACCES));
    EXPECT_EQ(problemAsUser(nobody, scratch / "shared/"), "");
    EXPECT_EQ(problemAsUser(nobody, scratch / "shared/new/"), "");
}

TEST(PrepareLogFolder, MakesTheFolderAndKeepsTheDefaultOnePrivate) {
    ScratchFolder scratch;
    ScopedEnv stateHome("XDG_STATE_HOME", scratch / "state");
    const mode_t savedMask = ::umask(022);

    // The default log folder of an installed program: the state folder and everything made for it
    // are the user's alone.
    EXPECT_EQ(PrepareLogFolder(UserStateFolder()), "");
    EXPECT_EQ(modeOf(scratch / "state"), 0700);
    EXPECT_EQ(modeOf(scratch / "state/Lumarch"), 0700);
    EXPECT_EQ(PrepareLogFolder(scratch / "state/Lumarch/old/"), "");
    EXPECT_EQ(modeOf(scratch / "state/Lumarch/old"), 0700);

    // A folder of the user's choice gets the usual permissions; one that exists stays as it is.
    EXPECT_EQ(PrepareLogFolder(scratch / "mine/logs"), "");
    EXPECT_EQ(modeOf(scratch / "mine"), 0755);
    EXPECT_EQ(modeOf(scratch / "mine/logs"), 0755);
    ASSERT_EQ(::chmod((scratch / "mine").c_str(), 0750), 0);
    EXPECT_EQ(PrepareLogFolder(scratch / "mine/other/"), "");
    EXPECT_EQ(modeOf(scratch / "mine"), 0750);

    writeWholeFile(scratch / "file", "x");
    EXPECT_EQ(PrepareLogFolder(scratch / "file/logs/"), kNotAFolder);
    UnwritableFolder readonly(scratch / "readonly");
    if (readonly.usable()) {
        EXPECT_NE(PrepareLogFolder(scratch / "readonly/logs/"), "");
    }
    ::umask(savedMask);
}

} // namespace
